// Action of ktsearch, the search of the global service catalog.
#pragma once

#include "plugin/cli/app.h"

namespace kt::commands {

sdk::Status searchKtsearch(cli::Context& context);

}  // namespace kt::commands
