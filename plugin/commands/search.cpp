// ktsearch: the search of the global service catalog.
#include "plugin/commands/registry.h"
#include "plugin/commands/search_actions.h"

namespace kt::commands {

sdk::Status searchKtsearch(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
