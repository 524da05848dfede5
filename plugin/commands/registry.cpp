/*
 * Assembles the top-level command list from what the command families return, and supplies the
 * builders and the fallback action. Leaf makes a node that carries an action and Group one that
 * carries subcommands; neither sets the other's field.
 */
#include "plugin/commands/registry.h"

#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

std::vector<cli::CommandPtr> CLICommands() {
  std::vector<cli::CommandPtr> out = CatalogCommands();
  out.push_back(RegisterSearchCommand());
  for (auto& c : RegisterOfferingCommands()) out.push_back(c);
  for (auto& c : RegisterFilterCommands()) out.push_back(c);
  return out;
}

cli::CommandPtr Leaf(const char* name, std::string description, std::vector<cli::Flag> flags, cli::Action action,
                     std::string category) {
  auto c = std::make_shared<cli::Command>();
  c->name = name;
  c->description = std::move(description);
  c->flags = std::move(flags);
  c->action = std::move(action);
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

sdk::Status NotBuilt(cli::Context& context) {
  std::string command = context.app().helpName;
  if (const auto& c = context.command()) {
    // Keeps the text before the first comma, so a name "list,ls" would appear as "list". Without a
    // comma find returns npos and substr keeps the whole name.
    std::string name = c->name.substr(0, c->name.find(','));
    // The separating blank is added only after a non-empty helpName, so the message does not show
    // a command that starts with one.
    command += command.empty() ? name : " " + name;
  }
  return sdk::Fail(i18n::T("The command {{.Command}} is not available in this version of the plug-in.",
                           {{"Command", sdk::terminal::HighlightCommand(command)}}));
}

}  // namespace kt::commands
