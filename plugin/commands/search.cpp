// ktsearch: the search of the global service catalog.
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "plugin/api/query.h"
#include "plugin/commands/prologue.h"
#include "plugin/commands/search_actions.h"
#include "plugin/commands/search_fields.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/i18n/i18n.h"
#include "plugin/models/category.h"
#include "plugin/views/catalog_views.h"
#include "plugin/views/csv.h"
#include "sdk/common/text.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

namespace {

using i18n::T;

// The extra columns of the service table, in the order they are shown.
constexpr const char* kColumns[] = {"group", "provider", "tags"};

// The flags of one ktsearch run, with the query taken from the positional argument. Columns are a
// set, so naming one twice has no effect and their typed order is lost; fields keep order and
// repeats, as each becomes a table column in turn.
struct SearchFlags {
  std::string type, catalog, output, region, kind, price, tag, sortBy;
  bool global = false, reverse = false;
  std::set<std::string> columns;
  std::vector<std::string> fields;
  std::string query;
};

// Puts a comma between the parts and none at the ends: {"a", "b"} gives "a,b", and an empty list
// gives empty text.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "," : "") + parts[i];
  return out;
}

// Everything that is checked before any request.
sdk::Result<SearchFlags> ReadFlags(const cli::Context& context) {
  SearchFlags f;
  f.type = context.Value("type");
  f.catalog = context.Value("catalog");
  f.output = context.Value("output");
  f.region = context.Value("region");
  f.kind = context.Value("kind");
  f.price = context.Value("price");
  f.tag = context.Value("tag");
  f.global = context.Bool("global");
  f.sortBy = context.Value("sort-by");
  f.reverse = context.Bool("reverse");
  if (const std::string col = context.Value("col"); !col.empty()) {
    // One unknown piece refuses the whole command, even when the others are valid. The comparison
    // is exact, so "Tags" is not accepted for "tags".
    for (const auto& piece : cliutils::SplitOnCommas(col)) {
      bool valid = false;
      for (const char* name : kColumns) valid = valid || piece == name;
      if (!valid) {
        return sdk::Fail(T("Unsupported column {{.InvalidColumn}}. The valid inputs are: {{.ValidColumns}}",
                           {{"InvalidColumn", sdk::terminal::EntityNameColor(piece)},
                            {"ValidColumns", "group provider tags"}}));
      }
      f.columns.insert(piece);
    }
  }
  // Field paths are not checked here; they are resolved against each result when FieldTable builds
  // its rows.
  if (const std::string fields = context.Value("fields"); !fields.empty()) f.fields = cliutils::SplitOnCommas(fields);
  const auto& args = context.Args();
  if (args.size() > 1) return std::unexpected(errors::ErrTooManySearchArguments());
  // Without an argument the query stays empty, which is not an error.
  if (args.size() == 1) f.query = args[0];
  return f;
}

// Turns the flags into the service query. Each comma-separated piece becomes a filter call of its
// own: a region of "us,eu" adds geo "us" and then geo "eu". A flag left empty adds no filter.
api::Query BuildQuery(const SearchFlags& f) {
  api::Query q = api::NewQuery();
  q.Keyword(f.query);
  // The table holds pointers into f, so the texts are not copied; it is used only while f is
  // alive.
  const std::pair<const char*, const std::string*> lists[] = {
      {"geo", &f.region}, {"kind", &f.kind}, {"price", &f.price}, {"tag", &f.tag}};
  for (const auto& [key, text] : lists) {
    if (text->empty()) continue;
    for (const auto& piece : cliutils::SplitOnCommas(*text)) q.Filter(key, piece);
  }
  // Added whatever the flags say, so each query built here carries this filter.
  q.Filter("active", true);
  return q;
}

// Searches offerings in place of services. The optional catalog text is first resolved to an ID,
// then the offerings are fetched, and for table output they are matched against the query and
// joined with the categories by tag.
sdk::Status SoftwareSearch(cli::Context& context, Prologue& p, const SearchFlags& f, bool json) {
  std::string selection = "public";
  std::string catalogID;
  if (!f.catalog.empty()) {
    auto catalogs = p.client.ListCatalogs();
    if (!catalogs) return std::unexpected(catalogs.error());
    const std::string wanted = sdk::UnicodeLower(f.catalog);
    std::vector<const models::Catalog*> matches;
    for (const auto& c : *catalogs) {
      // The ID must match exactly, the name only in part and in any letter case. All matches are
      // collected so that none and several can be told apart below.
      if (c.ID == f.catalog || sdk::UnicodeLower(c.Label).find(wanted) != std::string::npos) matches.push_back(&c);
    }
    if (matches.empty()) return std::unexpected(errors::ErrCatalogNotFound());
    if (matches.size() > 1) return std::unexpected(errors::ErrCatalogAmbiguous());
    // Naming a catalog changes both arguments of the request together: "private" goes with the
    // catalog's ID, while "public" goes with an empty one.
    selection = "private";
    catalogID = matches.front()->ID;
  }
  auto offerings = p.client.GetPublicOfferings(selection, catalogID, true);
  if (!offerings) return std::unexpected(offerings.error());
  // JSON output returns before the categories are requested, as only the table needs them.
  if (json) {
    cliutils::WriteJSON(context, models::ToJSON(*offerings));
    return {};
  }

  auto table = p.ui->NewTable({T("Name"), T("ID"), T("Category")});
  auto answer = p.client.GetCategories();
  if (!answer) return std::unexpected(answer.error());
  auto entries = models::ReadCategories(*answer);
  if (!entries) return std::unexpected(entries.error());
  const std::string wanted = sdk::UnicodeLower(f.query);
  for (const auto& offering : offerings->Resources) {
    // The empty query is tested explicitly because a search for empty text succeeds at position 0,
    // which would make every offering match.
    const bool matches = !f.query.empty() && sdk::UnicodeLower(offering.Label).find(wanted) != std::string::npos;
    if (!matches) continue;
    // A row is added for every pair of equal tags. An offering tagged "a" and "b" appears twice
    // under an entry that has both tags, and one that shares no tag with any entry does not appear
    // at all.
    for (const auto& entry : *entries)
      for (const auto& tag : entry.tags)
        for (const auto& own : offering.Tags)
          if (tag == own) table->Add({offering.Label, offering.ID, entry.name});
  }
  table->Print();
  return {};
}

// Name, ID and kind are always shown; the chosen extra columns follow in a fixed order. The tests
// for the headers and those for the cells must stay in the same order, or values end up under the
// wrong heading.
void ServiceTable(Prologue& p, const SearchFlags& f, const models::PXSearchResult& result) {
  std::vector<std::string> headers = {T("Name"), T("ID"), T("Kind")};
  if (f.columns.count("group")) headers.push_back(T("Group"));
  if (f.columns.count("provider")) headers.push_back(T("Provider"));
  if (f.columns.count("tags")) headers.push_back(T("Tags"));
  auto table = p.ui->NewTable(headers);
  for (const auto& o : result.Resources) {
    std::vector<std::string> row = {o.OverviewUI.En.DisplayName, o.ID, o.Kind};
    if (f.columns.count("group")) row.push_back(o.Group ? "true" : "false");
    if (f.columns.count("provider")) row.push_back(o.Provider.Name);
    if (f.columns.count("tags")) row.push_back(Join(o.Tags));
    table->Add(row);
  }
  table->Print();
}

void FieldTable(Prologue& p, const SearchFlags& f, const models::PXSearchResult& result) {
  std::vector<std::string> headers = {T("ID")};
  for (const auto& path : f.fields) {
    // The heading is the last segment of the path: "a.b.name" is headed by "name" in title case,
    // and a path without a dot is used whole.
    auto dot = path.rfind('.');
    headers.push_back(T(views::TitleCase(dot == std::string::npos ? path : path.substr(dot + 1))));
  }
  auto table = p.ui->NewTable(headers);
  for (const auto& o : result.Resources) {
    // The paths are looked up in the JSON form of the service, which is built once per row and
    // shared by all its fields.
    const models::JSON object = models::ToJSON(o);
    std::vector<std::string> row;
    auto id = FieldText(object, "id");
    // A missing ID becomes an empty cell, so the fields after it keep their places.
    row.push_back(id ? *id : std::string());
    for (const auto& path : f.fields) {
      auto cell = FieldText(object, path);
      if (!cell) {
        p.ui->Say(cell.error().message);
        continue;
      }
      row.push_back(*cell);
    }
    table->Add(row);
  }
  table->Print();
}

}  // namespace

// Flags are checked before the prologue runs, so a bad column or a surplus argument ends the
// command before a client exists. Afterwards the command either goes to the software search or
// queries services and picks one output form.
sdk::Status searchKtsearch(cli::Context& context) {
  auto flags = ReadFlags(context);
  if (!flags) return std::unexpected(flags.error());
  const SearchFlags& f = *flags;
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());

  const std::string output = sdk::AsciiLower(f.output);
  const bool json = output == "json";
  // Said only when no output mode was asked for, so JSON and CSV runs do not print it.
  if (f.output.empty()) p->ui->Say(T("Getting offerings..."));
  // A catalog text alone is enough to choose the software search, whatever the type says. The
  // region, kind, price, tag, sorting and column flags play no part on that path.
  if (f.type == "software" || !f.catalog.empty()) return SoftwareSearch(context, *p, f, json);

  api::SearchOption option;
  option.Query = BuildQuery(f);
  option.SortBy = f.sortBy;
  option.Desending = f.reverse;
  auto result = p->client.SearchServices(option, f.global);
  if (!result) return std::unexpected(result.error());
  if (json) {
    cliutils::WriteJSON(context, models::ToJSON(*result));
    return {};
  }
  p->ui->Ok();
  // The order of these tests sets the precedence: JSON comes first, then a field list, which wins
  // over CSV, and the service table is what remains.
  if (!f.fields.empty()) {
    FieldTable(*p, f, *result);
    return {};
  }
  // The result of writing the CSV becomes the result of the command, so a failure there reaches
  // the caller.
  if (output == "csv") return views::SaveToCSV(*p->ui, result->Resources, f.columns);
  ServiceTable(*p, f, *result);
  return {};
}

}  // namespace kt::commands
