// offering validate, preinstall and their status.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/registry.h"

namespace kt::commands {

sdk::Status offeringValidate(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringValidateStatus(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringPreinstall(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringPreinstallStatus(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
