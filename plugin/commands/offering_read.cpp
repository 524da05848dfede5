// offering get, list, search: reading offerings.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/offering_rules.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"
#include "plugin/views/catalog_views.h"
#include "sdk/common/text.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/table.h"

namespace kt::commands {

using offering::Read;
using offering::ReadFlag;

namespace {

// The one catalog whose ID is the text, or whose name contains it in any
// letter case.
sdk::Result<const models::Catalog*> ResolveCatalog(const std::vector<models::Catalog>& catalogs,
                                                  const std::string& text) {
  // Both sides are lowered before the substring test, so "DEV" finds a catalog labelled "My dev
  // tools". The ID test below uses the text as typed and needs an exact match.
  const std::string needle = sdk::UnicodeLower(text);
  const models::Catalog* match = nullptr;
  for (const auto& c : catalogs) {
    if (c.ID != text && sdk::UnicodeLower(c.Label).find(needle) == std::string::npos) continue;
    // The loop goes on after the first hit so that a second one is noticed. With catalogs "Dev"
    // and "Dev tools", the text "dev" matches both and ends as ambiguous, as the list order must
    // not decide. An exact ID gets no precedence over a name that contains the same text.
    if (match != nullptr) return std::unexpected(errors::ErrCatalogAmbiguous());
    // The result points into the caller's vector, which therefore has to outlive it and stay
    // unchanged while the pointer is used.
    match = &c;
  }
  if (match == nullptr) return std::unexpected(errors::ErrCatalogNotFound());
  return match;
}

}  // namespace

// The search is asked for both texts at once, and its answer has to narrow down to one catalog
// holding one offering. Zero or several catalogs give the catalog error; zero or several offerings
// inside the one catalog give the offering error.
sdk::Status offeringGet(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto offeringText = ReadFlag(context, "offering", l.OfferingID, Read::Silent);
  auto catalog = ReadFlag(context, "catalog", l.CatalogNameOrID, Read::Reported);
  if (!catalog) return std::unexpected(catalog.error());
  const bool json = IsJSONOutput(context.Value("output"));

  auto found = p->client.Search(*catalog, *offeringText, "");
  if (!found) return std::unexpected(found.error());
  if (found->size() != 1) return std::unexpected(errors::ErrCatalogNotFound());
  auto& offerings = found->front().Offerings;
  if (offerings.size() != 1) return std::unexpected(errors::ErrOfferingNotFound());
  // A reference into the search result, so found must stay alive until the output is written.
  const models::Offering& one = offerings.front();
  // JSON output leaves before the progress text and the OK mark, which keeps both out of what a
  // script has to parse.
  if (json) {
    cliutils::WriteRecordJSON(context, one);
    return {};
  }
  p->ui->Say(i18n::T("Retrieving offering {{.Offering}}...",
                     {{"Offering", sdk::terminal::EntityNameColor(*offeringText)}}));
  p->ui->Ok();
  auto table = p->ui->NewTable({"", ""});
  views::PrintOffering(*table, one);
  table->Print();
  return {};
}

// The catalog is resolved here from the full catalog list, because the offerings request takes an
// ID while the user may have typed part of a name.
sdk::Status offeringList(cli::Context& context) {
  const bool json = IsJSONOutput(context.Value("output"));
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  auto catalog = ReadFlag(context, "catalog", flags::SharedLabels().CatalogNameOrID, Read::Reported);
  if (!catalog) return std::unexpected(catalog.error());

  auto catalogs = p->client.ListCatalogs();
  if (!catalogs) return std::unexpected(catalogs.error());
  auto match = ResolveCatalog(*catalogs, *catalog);
  if (!match) return std::unexpected(match.error());
  // match points into catalogs, which is still in scope here.
  auto page = p->client.GetOfferings((*match)->ID);
  if (!page) return std::unexpected(page.error());
  if (json) {
    cliutils::WriteRecordJSON(context, *page);
    return {};
  }
  auto table = p->ui->NewTable({"", ""});
  views::PrintOfferings(*table, *page);
  table->Print();
  return {};
}

// All three texts are read silently, so a flag without a value reaches the search as empty text
// instead of ending the command. Any number of catalogs is accepted as a result, unlike in
// offeringGet.
sdk::Status offeringSearch(cli::Context& context) {
  const bool json = IsJSONOutput(context.Value("output"));
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto offeringText = ReadFlag(context, "offering", l.OfferingID, Read::Silent);
  auto catalog = ReadFlag(context, "catalog", l.CatalogNameOrID, Read::Silent);
  auto version = ReadFlag(context, "version", l.VersionName, Read::Silent);

  auto found = p->client.Search(*catalog, *offeringText, *version);
  if (!found) return std::unexpected(found.error());
  if (json) {
    // Starting from an explicit array makes a search without results print [] and not null.
    models::JSON list = models::JSON::array();
    for (const auto& c : *found) list.push_back(models::ToJSON(c));
    cliutils::WriteJSON(context, list);
    return {};
  }
  auto table = p->ui->NewTable({"", ""});
  views::PrintCatalogsWithOfferings(*table, *found);
  table->Print();
  return {};
}

}  // namespace kt::commands
