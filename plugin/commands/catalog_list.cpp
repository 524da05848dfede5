// catalog list: the account's catalogs as a table or JSON.
#include "plugin/commands/catalog_actions.h"
#include "plugin/commands/prologue.h"
#include "plugin/framework/cliutils.h"
#include "plugin/i18n/i18n.h"
#include "plugin/views/catalog_views.h"
#include "sdk/terminal/table.h"

namespace kt::commands {

// Fetches the account's catalogs once and writes them either as JSON or as a four-column table. Ok
// is printed only after the table, so JSON output stays free of it.
sdk::Status commandList(cli::Context& context) {
  const std::string output = context.Value("output");
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());

  auto catalogs = p->client.ListCatalogs();
  if (!catalogs) return std::unexpected(catalogs.error());

  if (IsJSONOutput(output)) {
    // A null list stays null in the JSON, while a list that is present but empty becomes [], so
    // the two remain distinguishable.
    models::JSON list = nullptr;
    if (!catalogs->IsNull()) {
      list = models::JSON::array();
      for (const auto& c : *catalogs) list.push_back(models::ToJSON(c));
    }
    cliutils::WriteJSON(context, list);
    return {};
  }
  using i18n::T;
  auto table = p->ui->NewTable({T("Name"), T("ID"), T("Description"), T("Last Updated")});
  views::PrintCatalogs(*table, *catalogs);
  table->Print();
  p->ui->Ok();
  return {};
}

}  // namespace kt::commands
