// offering create, delete, import-version, refresh-version: import and removal of offerings and versions.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/registry.h"

namespace kt::commands {

sdk::Status offeringCreate(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringDelete(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringImportVersion(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringRefreshVersion(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
