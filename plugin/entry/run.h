// Pieces of the run of one command line that do not depend on the command tree.
#pragma once

#include <functional>
#include <string>

#include "plugin/cli/app.h"
#include "sdk/common/error.h"
#include "sdk/terminal/ui.h"

namespace kt {

// The parser's hook for a word that names no command: "Command not found:
// '<application> <word>'" and an empty line on the error stream, then the help
// of the context's command. When that help cannot be shown: "No help topic
// for '<word>'" and the run ends with status 3.
void commandNotFound(const cli::Context& context, const std::string& command);

// The exit status of a parser run, reporting an error through the UI: 0 for
// success; a usage error: FAILED, the command's help, 2; any other error:
// FAILED, 1.
int ReportRun(const sdk::Status& ran, sdk::terminal::UI& ui);

// The top-level handler: runs the body; a fatal error whose text is a decimal
// integer becomes that exit status with nothing printed, any other one prints
// its text and a line break on standard output and gives status 1.
int GuardRun(const std::function<int()>& body);

}  // namespace kt
