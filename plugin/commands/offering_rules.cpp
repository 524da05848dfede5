/*
 * Gives the offering commands a common opening and a common version lookup. StartCommand runs the
 * prologue and then refuses positional arguments, so a failed prologue is reported first. Commands
 * then read their flags with ReadFlag, and those that need the offering behind a locator pass it
 * to LookupVersion, which checks that the answer holds what they will read.
 */
#include "plugin/commands/offering_rules.h"

#include "plugin/framework/cliutils.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::commands::offering {

sdk::Status RefuseArguments(const cli::Context& context) {
  if (context.Args().empty()) return {};
  return sdk::Fail(cliutils::IncorrectUsageError(context, ""));
}

sdk::Result<Prologue> StartCommand(const cli::Context& context) {
  auto p = RunPrologue(context);
  if (!p) return p;
  if (auto refused = RefuseArguments(context); !refused) return std::unexpected(refused.error());
  return p;
}

sdk::Result<std::string> ReadFlag(const cli::Context& context, const std::string& flag, const std::string& label,
                                  Read how) {
  auto value = cliutils::GetFlagOrArg(context, {}, flag, label, 0, "");
  // Every read failure becomes empty text here, so callers may dereference a silent result
  // untested.
  if (!value && how == Read::Silent) return std::string();
  return value;
}

sdk::Result<LookedUpVersion> LookupVersion(api::KantileEndpoint& client, const std::string& locator, Need need) {
  auto offering = client.GetVersion(locator);
  if (!offering) return std::unexpected(offering.error());
  LookedUpVersion found{std::move(*offering)};
  const auto named = sdk::terminal::EntityNameColor(locator);
  // The kind is tested before the version because versions are reached through the first kind.
  if (need != Need::Offering && !found.HasKind())
    return sdk::Fail(i18n::T("The catalog service returned no kind for the version locator {{.VersionLocator}}.",
                             {{"VersionLocator", named}}));
  if (need == Need::Version && !found.HasVersion())
    return sdk::Fail(i18n::T("The catalog service returned no version for the version locator {{.VersionLocator}}.",
                             {{"VersionLocator", named}}));
  return found;
}

}  // namespace kt::commands::offering
