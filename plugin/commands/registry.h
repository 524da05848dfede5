// Definitions of the plug-in's commands, one function per command family.
#pragma once

#include <vector>

#include "plugin/cli/command.h"

namespace kt::commands {

// create, delete, list, get
std::vector<cli::CommandPtr> CatalogCommands();
// ktsearch
cli::CommandPtr RegisterSearchCommand();
// the offering group and its plural copy (offerings, offering)
std::vector<cli::CommandPtr> RegisterOfferingCommands();
// the filter group
std::vector<cli::CommandPtr> RegisterFilterCommands();

// Small builders shared by the family files.
cli::CommandPtr Leaf(const char* name, std::string description, std::vector<cli::Flag> flags,
                     std::string category = {});
cli::CommandPtr Group(const char* name, std::string description, std::vector<cli::CommandPtr> subcommands,
                      std::string category = {});

}  // namespace kt::commands
