// offering categories of offerings.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/registry.h"

namespace kt::commands {

sdk::Status offeringCategories(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringAddCategory(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringCategoryOptions(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
