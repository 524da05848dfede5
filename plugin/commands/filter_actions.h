// Actions of the filter sub-commands.
#pragma once

#include "plugin/cli/app.h"

namespace kt::commands {

sdk::Status filterGet(cli::Context& context);
sdk::Status filterOptions(cli::Context& context);
sdk::Status filterDelete(cli::Context& context);
sdk::Status filterCreate(cli::Context& context);

}  // namespace kt::commands
