/*
 * Reshapes the command tree by giving "list" commands a plural twin beside their group, and orders
 * commands by name. PluralizeCommands works from the bottom up and changes the groups it is given.
 */
#include "plugin/framework/registration.h"

#include <algorithm>

#include "plugin/framework/behavior.h"

namespace kt::registration {

namespace {
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // Continues behind the inserted text, so a replacement that contains the search text cannot loop
  // forever.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}
}  // namespace

std::vector<cli::CommandPtr> PluralizeCommands(const cli::CommandPtr& group) {
  std::vector<cli::CommandPtr> result;
  std::vector<cli::CommandPtr> newSubs;
  const int level = static_cast<int>(behavior::PluginCommandBehavior());
  const std::string plural = group->name + "s";
  for (auto& sub : group->subcommands) {
    if (sub->name == "list") {
      auto copy = std::make_shared<cli::Command>(*sub);
      copy->name = plural;
      ReplaceAll(copy->usage, group->name + "-list", plural);
      // Up to level 1 the plural is visible and "list" hidden; above it the roles swap. A hidden
      // group hides both.
      copy->hidden = group->hidden || sub->hidden || level > 1;
      result.push_back(copy);
      sub->hidden = level <= 1 || group->hidden;
    }
    for (auto& c : PluralizeCommands(sub)) newSubs.push_back(c);
  }
  group->subcommands = std::move(newSubs);
  result.push_back(group);
  return result;
}

bool NameLess(const cli::CommandPtr& a, const cli::CommandPtr& b) {
  // Testing a first makes "help" against "help" false, as a sort order requires.
  if (a->name == "help") return false;
  if (b->name == "help") return true;
  return a->name < b->name;
}

void SortByName(std::vector<cli::CommandPtr>& commands) {
  std::stable_sort(commands.begin(), commands.end(), NameLess);
}

}  // namespace kt::registration
