// Completion candidates for the shell.
#pragma once

#include "plugin/cli/app.h"

namespace kt::cli {

// Writes the candidates for the context's level or command, one per line:
// after a word that begins with "-", the matching flags of the level and of
// the command; otherwise the visible commands of the level (none after a
// command's name).
void PrintCompletions(const Context& context, const CommandPtr& command);

}  // namespace kt::cli
