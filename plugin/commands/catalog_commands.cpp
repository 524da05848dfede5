// catalog create, delete, list, get
#include "plugin/commands/catalog_actions.h"
#include "plugin/commands/registry.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"

namespace kt::commands {

// Builds the four leaf commands for catalogs and ties each set of flags to the action that reads
// them. Create and delete take their key flag in the required form, while get leaves the catalog
// flag plain because commandGet needs no catalog when --public is set.
std::vector<cli::CommandPtr> CatalogCommands() {
  using i18n::T;
  const auto& f = flags::Shared();
  const auto& l = flags::SharedLabels();
  return {
      Leaf("create", T("Create a new catalog. It will use the currently targeted group."),
           {flags::RequiredForm(f.Name), f.Description}, commandCreate, l.CatalogCategory),
      Leaf("delete", T("Delete a catalog"), {flags::RequiredForm(f.Catalog)}, commandDelete,
           l.CatalogCategory),
      Leaf("list", T("List catalogs"), {f.Output}, commandList, l.CatalogCategory),
      Leaf("get", T("Get catalog details"), {f.Catalog, f.Output, f.Public}, commandGet,
           l.CatalogCategory),
  };
}

}  // namespace kt::commands
