// Actions of catalog create, delete, list and get.
#pragma once

#include "plugin/cli/app.h"

namespace kt::commands {

sdk::Status commandCreate(cli::Context& context);
sdk::Status commandDelete(cli::Context& context);
sdk::Status commandList(cli::Context& context);
sdk::Status commandGet(cli::Context& context);

}  // namespace kt::commands
