// catalog create, delete, list, get
#include "plugin/commands/catalog_actions.h"
#include "plugin/commands/registry.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"

namespace kt::commands {

std::vector<cli::CommandPtr> CatalogCommands() {
  using i18n::T;
  const auto& f = flags::Shared();
  const auto& l = flags::SharedLabels();
  std::vector<cli::CommandPtr> out = {
      Leaf("create", T("Create a new catalog. It will use the currently targeted group."),
           {flags::RequiredForm(f.Name), f.Description}, l.CatalogCategory),
      Leaf("delete", T("Delete a catalog"), {flags::RequiredForm(f.Catalog)}, l.CatalogCategory),
      Leaf("list", T("List catalogs"), {f.Output}, l.CatalogCategory),
      Leaf("get", T("Get catalog details"), {f.Catalog, f.Output, f.Public}, l.CatalogCategory),
  };
  out[0]->action = commandCreate;
  out[1]->action = commandDelete;
  out[2]->action = commandList;
  out[3]->action = commandGet;
  return out;
}

}  // namespace kt::commands
