// Definitions of the plug-in's commands, one function per command family,
// and the list of families that makes the command tree.
#pragma once

#include <vector>

#include "plugin/cli/app.h"
#include "plugin/cli/command.h"

namespace kt::commands {

// The top-level commands in registration order:
// create, delete, list, get, ktsearch, offerings, offering, filter.
std::vector<cli::CommandPtr> CLICommands();

// create, delete, list, get
std::vector<cli::CommandPtr> CatalogCommands();
// ktsearch
cli::CommandPtr RegisterSearchCommand();
// the offering group and its plural copy (offerings, offering)
std::vector<cli::CommandPtr> RegisterOfferingCommands();
// the filter group
std::vector<cli::CommandPtr> RegisterFilterCommands();

// Small builders shared by the family files. A leaf carries its action.
cli::CommandPtr Leaf(const char* name, std::string description, std::vector<cli::Flag> flags, cli::Action action,
                     std::string category = {});
cli::CommandPtr Group(const char* name, std::string description, std::vector<cli::CommandPtr> subcommands,
                      std::string category = {});

// The action of a declared command whose behaviour is not available in this
// build: fails with a message naming the command.
sdk::Status NotBuilt(cli::Context& context);

}  // namespace kt::commands
