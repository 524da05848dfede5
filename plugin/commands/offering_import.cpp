// offering create, delete, import-version, refresh-version: import and removal of offerings and versions.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/offering_rules.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

using offering::Read;
using offering::ReadFlag;

// Sends one import request built from three flags. Only include-config can stop the command when
// it has no value; a missing catalog or zipurl travels on as empty text, so judging those is left
// to ImportOffering.
sdk::Status offeringCreate(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  // A silent read holds a value even when the flag is missing, which is why it is dereferenced
  // below without a test; a reported read must be tested first.
  auto catalog = ReadFlag(context, "catalog", l.CatalogNameOrID, Read::Silent);
  auto zipURL = ReadFlag(context, "zipurl", l.ZipURL, Read::Silent);
  auto includeConfig = ReadFlag(context, "include-config", l.IncludeConfig, Read::Reported);
  if (!includeConfig) return std::unexpected(includeConfig.error());
  if (auto s = p->client.ImportOffering(*catalog, *zipURL, *includeConfig); !s) return s;
  p->ui->Ok();
  return {};
}

// The catalog may be empty text, but a missing offering flag ends the command before
// DeleteOffering is reached.
sdk::Status offeringDelete(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto catalog = ReadFlag(context, "catalog", l.CatalogNameOrID, Read::Silent);
  auto offeringText = ReadFlag(context, "offering", l.OfferingID, Read::Reported);
  if (!offeringText) return std::unexpected(offeringText.error());
  if (auto s = p->client.DeleteOffering(*catalog, *offeringText); !s) return s;
  p->ui->Ok();
  return {};
}

sdk::Status offeringImportVersion(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto catalog = ReadFlag(context, "catalog", l.CatalogNameOrID, Read::Silent);
  auto offeringText = ReadFlag(context, "offering", l.OfferingID, Read::Silent);
  auto targetVersion = ReadFlag(context, "target-version", l.TargetVersion, Read::Silent);
  auto includeConfig = ReadFlag(context, "include-config", l.IncludeConfig, Read::Silent);
  // The source archive flag is the only one here whose absence ends the command, and it does so
  // before ImportVersion is called.
  auto zipURL = ReadFlag(context, "zipurl", l.ZipURL, Read::Reported);
  if (!zipURL) return std::unexpected(zipURL.error());
  if (auto s = p->client.ImportVersion(*catalog, *offeringText, *targetVersion, *zipURL, *includeConfig); !s)
    return s;
  p->ui->Say(i18n::T("Importing version {{.Version}} of {{.Offering}}...",
                     {{"Version", sdk::terminal::EntityNameColor(*targetVersion)},
                      {"Offering", sdk::terminal::EntityNameColor(*offeringText)}}));
  p->ui->Ok();
  return {};
}

// The user names the version by its locator alone; the catalog ID, offering ID and version name
// that ReloadVersion takes come from the looked-up offering.
sdk::Status offeringRefreshVersion(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto includeConfig = ReadFlag(context, "include-config", l.IncludeConfig, Read::Silent);
  auto zipURL = ReadFlag(context, "zipurl", l.ZipURL, Read::Silent);
  auto locator = ReadFlag(context, "version-locator", l.VersionLocator, Read::Reported);
  if (!locator) return std::unexpected(locator.error());
  // Need::Version guarantees a first kind with a first version, so found->Version() below never
  // reads from an empty list.
  auto found = offering::LookupVersion(p->client, *locator, offering::Need::Version);
  if (!found) return std::unexpected(found.error());
  // Only a version whose name contains "-draft" may be reloaded: "1.2.0-draft" passes, while
  // "1.2.0" is refused before the reload is requested.
  if (!found->IsDraft()) return std::unexpected(errors::ErrNotDraftVersion());
  const auto& o = found->offering;
  // This reference and the one above point into found, which must stay alive and unmoved until the
  // message has been built.
  const std::string& version = found->Version().Version;
  if (auto s = p->client.ReloadVersion(o.CatalogID, o.ID, version, *zipURL, *includeConfig); !s) return s;
  p->ui->Say(i18n::T("Refreshing version {{.Version}} of {{.Offering}} to use {{.Zipurl}}",
                     {{"Version", sdk::terminal::EntityNameColor(version)},
                      {"Offering", sdk::terminal::EntityNameColor(o.Label)},
                      {"Zipurl", *zipURL}}));
  p->ui->Ok();
  return {};
}

}  // namespace kt::commands
