// offering publication, deprecation, drafts and version removal: eight
// commands on one version locator, each a row of one table read by one action.
#include <string>

#include "plugin/commands/offering_actions.h"
#include "plugin/commands/offering_rules.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

namespace {

using offering::LookedUpVersion;

// The approval a publication needs beyond the promote permission, and the
// error when the catalog context denies it.
struct Approval {
  bool models::CatalogContext::*granted;
  const sdk::Error& (*refused)();
};

// The state the looked-up version must be in, and the error when it is not.
struct StateTest {
  bool (LookedUpVersion::*passes)() const;
  const sdk::Error& (*refused)();
};

enum class Check {
  None,         // no lookup at all
  Lookup,       // the version is looked up for its offering's name only
  Permissions,  // catalog context (promote, then the approval), then the lookup
};

struct LifecycleCommand {
  Check check;
  // Publications to the staff and the public test the empty locator only
  // after the permission checks; every other command tests it first.
  bool locatorAfterPermissions;
  const Approval* approval;    // none: promote permission only
  const StateTest* state;      // none: no state test
  const char* message;         // said before the operation; none: silent
  sdk::Status (api::KantileEndpoint::*operation)(const std::string&);
};

constexpr Approval kZoltApproval{&models::CatalogContext::CanApprovePublishZolt, &errors::ErrPublishToZoltNotApproved};
constexpr Approval kPublicApproval{&models::CatalogContext::CanApprovePublicPublish,
                                   &errors::ErrPublishToPublicNotApproved};

constexpr StateTest kPublished{&LookedUpVersion::IsPublished, &errors::ErrNotPublishedVersion};
constexpr StateTest kDeprecated{&LookedUpVersion::IsDeprecated, &errors::ErrNotDeprecatedVersion};
constexpr StateTest kDraft{&LookedUpVersion::IsDraft, &errors::ErrNotDraftVersion};

using EP = api::KantileEndpoint;

constexpr LifecycleCommand kPublishToAccount{Check::Permissions, false, nullptr, nullptr,
                                             "Publishing {{.Offering}} to the account", &EP::PromoteOfferingToAccount};
constexpr LifecycleCommand kPublishToZolt{Check::Permissions, true, &kZoltApproval, nullptr,
                                          "Publishing {{.Offering}} to all Zolters", &EP::PromoteOfferingToZolt};
constexpr LifecycleCommand kPublishToPublic{Check::Permissions, true, &kPublicApproval, nullptr,
                                            "Publishing {{.Offering}} to public", &EP::PromoteOfferingToPublic};
constexpr LifecycleCommand kDeprecate{Check::Lookup, false, nullptr, &kPublished, "Deprecating {{.Offering}}...",
                                      &EP::DeprecateOffering};
// A deprecated version comes back as a working copy of it.
constexpr LifecycleCommand kRestore{Check::Lookup, false, nullptr, &kDeprecated, "Restoring {{.Offering}}...",
                                    &EP::CreateDraft};
constexpr LifecycleCommand kCreateDraft{Check::Lookup, false, nullptr, &kPublished, nullptr, &EP::CreateDraft};
constexpr LifecycleCommand kMergeDraft{Check::Lookup, false, nullptr, &kDraft, nullptr, &EP::MergeDraft};
constexpr LifecycleCommand kDeleteVersion{Check::None, false, nullptr, nullptr, nullptr, &EP::DeleteVersion};

// The catalog a locator belongs to: the text before its first ".", or the
// whole locator without one.
std::string CatalogPart(const std::string& locator) { return locator.substr(0, locator.find('.')); }

sdk::Status CheckPermissions(api::KantileEndpoint& client, const std::string& locator, const Approval* approval) {
  auto context = client.GetCatalogContext(CatalogPart(locator));
  if (!context) return std::unexpected(context.error());
  if (!context->CanPromote) return std::unexpected(errors::ErrNoPermissionPromote());
  if (approval != nullptr && !((*context).*(approval->granted))) return std::unexpected(approval->refused());
  return {};
}

sdk::Status RunLifecycle(cli::Context& context, const LifecycleCommand& command) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  auto locator = offering::ReadFlag(context, "version-locator", flags::SharedLabels().VersionLocator,
                                    offering::Read::Silent);
  if (!locator) return std::unexpected(locator.error());

  if (locator->empty() && !command.locatorAfterPermissions) return std::unexpected(errors::ErrVersionLocatorRequired());
  if (command.check == Check::Permissions) {
    if (auto st = CheckPermissions(p->client, *locator, command.approval); !st) return st;
    if (locator->empty()) return std::unexpected(errors::ErrVersionLocatorRequired());
  }

  std::string label;
  if (command.check != Check::None) {
    const auto need = command.state != nullptr ? offering::Need::Version : offering::Need::Offering;
    auto found = offering::LookupVersion(p->client, *locator, need);
    if (!found) return std::unexpected(found.error());
    if (command.state != nullptr && !((*found).*(command.state->passes))()) {
      return std::unexpected(command.state->refused());
    }
    label = found->offering.Label;
  }

  if (command.message != nullptr) {
    p->ui->Say(i18n::T(command.message, {{"Offering", sdk::terminal::EntityNameColor(label)}}));
  }
  if (auto st = (p->client.*(command.operation))(*locator); !st) return st;
  p->ui->Ok();
  return {};
}

}  // namespace

sdk::Status offeringPublishToAccount(cli::Context& context) { return RunLifecycle(context, kPublishToAccount); }

sdk::Status offeringPublishToZolt(cli::Context& context) { return RunLifecycle(context, kPublishToZolt); }

sdk::Status offeringPublishToPublic(cli::Context& context) { return RunLifecycle(context, kPublishToPublic); }

sdk::Status offeringDeprecate(cli::Context& context) { return RunLifecycle(context, kDeprecate); }

sdk::Status offeringRestore(cli::Context& context) { return RunLifecycle(context, kRestore); }

sdk::Status offeringCreateDraft(cli::Context& context) { return RunLifecycle(context, kCreateDraft); }

sdk::Status offeringMergeDraft(cli::Context& context) { return RunLifecycle(context, kMergeDraft); }

sdk::Status offeringDeleteVersion(cli::Context& context) { return RunLifecycle(context, kDeleteVersion); }

}  // namespace kt::commands
