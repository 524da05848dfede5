// Assembly of the command tree.
#pragma once

#include <vector>

#include "plugin/cli/command.h"

namespace kt::registration {

// The top-level commands in registration order:
// create, delete, list, get, ktsearch, offerings, offering, filter.
std::vector<cli::CommandPtr> CLICommands();

// A group and, before it, a plural copy of each "list" sub-command
// ("offering list" -> "offerings"), visible or hidden by the behaviour level.
std::vector<cli::CommandPtr> PluralizeCommands(const cli::CommandPtr& group);

// Byte order of names, with "help" last.
bool NameLess(const cli::CommandPtr& a, const cli::CommandPtr& b);
void SortByName(std::vector<cli::CommandPtr>& commands);

}  // namespace kt::registration
