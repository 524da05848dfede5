// Help texts of commands, levels and the application (before column alignment
// they hold tabs between the cells of a line).
#pragma once

#include <string>
#include <vector>

#include "plugin/cli/command.h"

namespace kt::cli {

class App;

// "--catalog value, -c value\tSpecify the catalog name or ID."
std::string FlagLine(const Flag& flag);
std::vector<Flag> VisibleFlags(const std::vector<Flag>& flags);

// Visible commands grouped by category: the unnamed category first, the
// others by name without regard to letter case; commands keep their order.
struct Category {
  std::string name;
  std::vector<CommandPtr> commands;
};
std::vector<Category> VisibleCategories(const std::vector<CommandPtr>& commands);
// Case-insensitive order: at the first difference the lower-case forms
// decide, then the characters themselves.
bool CategoryLess(const std::string& a, const std::string& b);

// The aligned help texts.
std::string CommandHelpText(const Command& command, const std::string& helpName);
std::string LevelHelpText(const App& app);
std::string AppHelpText(const App& app);

}  // namespace kt::cli
