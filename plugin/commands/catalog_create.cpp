// catalog create: a new catalog in the targeted resource group.
#include "plugin/commands/catalog_actions.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"

namespace kt::commands {

// Creates a catalog once three checks have passed in turn: a targeted resource group, a non-empty
// name, and the landing context's CanCreate. Each failed check returns before the create request,
// so a refused command creates nothing.
sdk::Status commandCreate(cli::Context& context) {
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());
  if (!p->context->HasTargetedResourceGroup()) return std::unexpected(errors::ErrResourceGroupRequired());

  const auto& labels = flags::SharedLabels();
  // A missing value is not an error here: the emptiness test below decides.
  auto name = cliutils::GetFlagOrArg(context, context.Args(), "name", labels.CatalogName, 0, "");
  auto description = cliutils::GetFlagOrArg(context, context.Args(), "description", labels.Description, 0, "");
  const std::string nameText = name ? *name : std::string();
  if (nameText.empty()) return std::unexpected(errors::ErrCatalogNameRequired());

  // The permission is asked for after the name test, so a missing name is reported without this
  // request.
  auto landing = p->client.GetLandingContext();
  if (!landing) return std::unexpected(landing.error());
  if (!landing->CanCreate) return std::unexpected(errors::ErrNoPermissionCreateCatalog());

  const auto group = p->context->CurrentResourceGroup();
  // A description that could not be read is sent as empty text; unlike the name, it does not stop
  // the command.
  if (auto created = p->client.CreateCatalog(nameText, group.GUID, description ? *description : std::string());
      !created)
    return created;
  p->ui->Ok();
  return {};
}

}  // namespace kt::commands
