// catalog filter get, options, delete, create
#include "plugin/commands/filter_actions.h"
#include "plugin/commands/registry.h"
#include "plugin/framework/flags.h"
#include "plugin/framework/registration.h"
#include "plugin/i18n/i18n.h"

namespace kt::commands {

// Builds the filter group with its four leaf commands and passes it through PluralizeCommands,
// whose list is what the caller registers. Catalog flags stay in their plain form because an
// absent catalog makes the actions work on the account's filter.
std::vector<cli::CommandPtr> RegisterFilterCommands() {
  using i18n::T;
  const auto& f = flags::Shared();
  const auto& l = flags::SharedLabels();
  // The actions read their values by flag name, so a new rule flag for create needs an entry in
  // this list as well as in kRuleFlags. Only the group itself is given a category here.
  auto group = Group(
      "filter", T("View and Modify account and catalog filters."),
      {
          Leaf("get", T("Get filter details for either the account or a particular catalog."), {f.Catalog, f.Output}, filterGet),
          Leaf("options", T("Get filter options for each filter category."), {f.Output}, filterOptions),
          Leaf("delete",
               T("Delete the filter. This defaults to the account level unless a catalog is specified. It will reset "
                 "filter to include the whole public catalog."),
               {f.Catalog}, filterDelete),
          Leaf("create",
               T("Create a new filter. If a filter already exists, this will override the current filter."),
               {f.CatalogFilter, f.IncludeAll, f.CategoryFilter, f.Provider, f.PricingPlan, f.Compliance, f.Release,
                f.OfferingFormat, f.DeploymentTarget, f.TypeFilter, f.IncludeList, f.ExcludeList},
               filterCreate),
      },
      l.CatalogCategory);
  return registration::PluralizeCommands(group);
}

}  // namespace kt::commands
