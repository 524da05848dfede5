#include "plugin/commands/registry.h"

namespace kt::commands {

cli::CommandPtr Leaf(const char* name, std::string description, std::vector<cli::Flag> flags,
                     std::string category) {
  auto c = std::make_shared<cli::Command>();
  c->name = name;
  c->description = std::move(description);
  c->flags = std::move(flags);
  c->category = std::move(category);
  return c;
}

cli::CommandPtr Group(const char* name, std::string description, std::vector<cli::CommandPtr> subcommands,
                      std::string category) {
  auto c = std::make_shared<cli::Command>();
  c->name = name;
  c->description = std::move(description);
  c->subcommands = std::move(subcommands);
  c->category = std::move(category);
  return c;
}

}  // namespace kt::commands
