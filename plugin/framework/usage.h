// One-line usage texts of leaf commands, made from their flag definitions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/cli/command.h"

namespace kt::usage {

// "--catalog CATALOG", "-x X", "--include-config", "--output TYPE" (target).
std::string formatFlag(const cli::Flag& flag);
// Orders visible flags: grouped first (by group text), then required, then by name string.
void sortFlags(std::vector<cli::Flag>& flags);

struct GroupedFlags {
  std::vector<std::string> setNames;  // sorted
  // set name -> alternative text -> flags of that alternative
  std::map<std::string, std::map<std::string, std::vector<cli::Flag>>> sets;
  std::size_t count = 0;  // number of grouped flags
};
GroupedFlags extractGroupedFlags(const std::vector<cli::Flag>& sorted);

// Sets the command's usage line unless it already has one. A set of exclusive
// alternatives with fewer than two alternatives is a definition error (fatal).
void usageDecorator(cli::Command& command, const std::vector<std::string>& parentPath);

}  // namespace kt::usage
