// Shaping of the command tree: plural copies and name order.
#pragma once

#include <vector>

#include "plugin/cli/command.h"

namespace kt::registration {

// A group and, before it, a plural copy of each "list" sub-command
// ("offering list" -> "offerings"), visible or hidden by the behaviour level.
std::vector<cli::CommandPtr> PluralizeCommands(const cli::CommandPtr& group);

// Byte order of names, with "help" last.
bool NameLess(const cli::CommandPtr& a, const cli::CommandPtr& b);
void SortByName(std::vector<cli::CommandPtr>& commands);

}  // namespace kt::registration
