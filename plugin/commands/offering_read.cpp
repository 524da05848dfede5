// offering get, list, search: reading offerings.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/registry.h"

namespace kt::commands {

sdk::Status offeringGet(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringList(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringSearch(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
