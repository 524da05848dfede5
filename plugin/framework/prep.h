// Preparation of the command tree for the parser and its conversion into the
// host's metadata records.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/cli/command.h"
#include "sdk/plugin/plugin.h"

namespace kt::prep {

using Decorator = void (*)(cli::Command&, const std::vector<std::string>&);

// For the parser (with a context: stage labels put in front of descriptions)
// or for the conversion (without): usage lines set, top level sorted.
std::vector<cli::CommandPtr> CLICommands(bool annotate, const std::vector<cli::CommandPtr>& commands);

void decorateCommands(const std::vector<cli::CommandPtr>& commands, const std::vector<std::string>& parentPath,
                      Decorator decorator);

struct Definition {
  std::vector<sdk::plugin::Namespace> namespaces;
  std::vector<sdk::plugin::Command> commands;
};

// Namespaces and leaf commands of the tree, plus the top-level "catalog" namespace.
Definition GetPluginCommandDefinition(const std::vector<cli::CommandPtr>& commands);
Definition getPluginCommandDefinition(const std::string& namespacePath, const std::vector<cli::CommandPtr>& commands);
sdk::plugin::Command convertToPluginCommand(const std::string& namespacePath, cli::Command& command);

// The stage word of a category "::word::Heading" (removing the marker), or "".
std::string removeStagePrefix(cli::Command& command);
// Puts "[Beta] ", "[Deprecated] " or "[Experimental] " in front of the description.
void annotateDescription(cli::Command& command);

}  // namespace kt::prep
