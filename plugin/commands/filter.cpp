// filter get, options, delete, create: visibility filters of the account and of catalogs.
#include "plugin/commands/filter_actions.h"
#include "plugin/commands/registry.h"

namespace kt::commands {

sdk::Status filterGet(cli::Context& context) { return NotBuilt(context); }

sdk::Status filterOptions(cli::Context& context) { return NotBuilt(context); }

sdk::Status filterDelete(cli::Context& context) { return NotBuilt(context); }

sdk::Status filterCreate(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
