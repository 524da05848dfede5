// offering publication, deprecation, drafts and version removal.
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/registry.h"

namespace kt::commands {

sdk::Status offeringPublishToAccount(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringPublishToZolt(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringPublishToPublic(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringDeprecate(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringRestore(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringCreateDraft(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringMergeDraft(cli::Context& context) { return NotBuilt(context); }

sdk::Status offeringDeleteVersion(cli::Context& context) { return NotBuilt(context); }

}  // namespace kt::commands
