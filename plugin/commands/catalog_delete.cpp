// catalog delete: removes a catalog named by name or ID.
#include "plugin/commands/catalog_actions.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"

namespace kt::commands {

// Deletes one catalog, after checking for a targeted resource group, a non-empty catalog text and
// the CanDelete mark of that very catalog. The mark comes from the catalog's own context, so an
// unknown catalog already fails there, before the delete request.
sdk::Status commandDelete(cli::Context& context) {
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());
  if (!p->context->HasTargetedResourceGroup()) return std::unexpected(errors::ErrResourceGroupRequired());

  auto catalog = cliutils::GetFlagOrArg(context, context.Args(), "catalog", flags::SharedLabels().CatalogNameOrID, 0, "");
  // A failed lookup turns into empty text and so ends in the same error as an empty value.
  const std::string catalogText = catalog ? *catalog : std::string();
  if (catalogText.empty()) return std::unexpected(errors::ErrCatalogNameRequired());

  auto catalogContext = p->client.GetCatalogContext(catalogText);
  if (!catalogContext) return std::unexpected(catalogContext.error());
  if (!catalogContext->CanDelete) return std::unexpected(errors::ErrNoPermissionDeleteCatalog());

  if (auto deleted = p->client.DeleteCatalog(catalogText); !deleted) return deleted;
  p->ui->Ok();
  return {};
}

}  // namespace kt::commands
