/*
 * Prepares a command tree in one of two ways: for the parser, with stage labels in the
 * descriptions, or for the host, as flat lists of namespaces and commands. Both go through
 * CLICommands, which sets usage lines on the leaves and sorts the top level. The tree is shared
 * through pointers, so these steps change the caller's commands. The stage marker in a category
 * can be read only once, because reading removes it; a tree that was annotated first yields
 * commands without a stage.
 */
#include "plugin/framework/prep.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "plugin/framework/registration.h"
#include "plugin/framework/usage.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::prep {

namespace {

// The pattern is compiled on the first call and kept, so a run without any stage marker never pays
// for it.
const RE2& StagePattern() {
  static const RE2 re("^::(\\w+)::.*");
  return re;
}

// Visits groups as well as leaves. A second pass adds no second label, since the first one has
// already removed the marker.
void AnnotateTree(const cli::CommandPtr& c) {
  for (const auto& sub : c->subcommands) AnnotateTree(sub);
  annotateDescription(*c);
}

}  // namespace

// For "::beta::Tools" this returns "beta" and leaves "Tools" as the category. Without a complete
// marker the category stays untouched and the result is empty.
std::string removeStagePrefix(cli::Command& command) {
  // Only a category that begins with "::" can match; the others (every
  // category of the present tree) need not wait for the pattern.
  if (!command.category.starts_with("::")) return {};
  std::string stage;
  if (!RE2::PartialMatch(command.category, StagePattern(), &stage)) return {};
  const std::string marker = fmt::format("::{}::", stage);
  if (command.category.starts_with(marker)) command.category.erase(0, marker.size());
  return stage;
}

// A stage word other than these three still loses its marker, but the description stays as it was.
void annotateDescription(cli::Command& command) {
  const std::string stage = removeStagePrefix(command);
  std::string label;
  if (stage == "beta") {
    label = fmt::format("[{}] ", i18n::T("Beta"));
  } else if (stage == "deprecated") {
    label = sdk::terminal::YellowColor(fmt::format("[{}] ", i18n::T("Deprecated")));
  } else if (stage == "experimental") {
    label = fmt::format("[{}] ", i18n::T("Experimental"));
  }
  command.description = label + command.description;
}

std::vector<cli::CommandPtr> CLICommands(bool annotate, const std::vector<cli::CommandPtr>& commands) {
  if (annotate)
    for (const auto& c : commands) AnnotateTree(c);
  // Copies the pointers only: sorting leaves the caller's order alone, while usage lines land in
  // the shared commands.
  std::vector<cli::CommandPtr> list = commands;
  decorateCommands(list, {}, usage::usageDecorator);
  registration::SortByName(list);
  return list;
}

void decorateCommands(const std::vector<cli::CommandPtr>& commands, const std::vector<std::string>& parentPath,
                      Decorator decorator) {
  for (const auto& c : commands) {
    if (c->subcommands.empty()) {
      decorator(*c, parentPath);
    } else {
      // Each group extends its own copy of the path, so siblings do not see its name. The leaf
      // "list" under "offering" receives {"offering"}.
      auto path = parentPath;
      path.push_back(c->name);
      decorateCommands(c->subcommands, path, decorator);
    }
  }
}

// Takes a mutable command because reading the stage strips it from the category.
sdk::plugin::Command convertToPluginCommand(const std::string& namespacePath, cli::Command& command) {
  sdk::plugin::Command out;
  if (!command.flags.empty()) {
    std::vector<sdk::plugin::Flag> flags;
    for (const auto& f : command.flags)
      flags.push_back(sdk::plugin::Flag{f.name, f.usage, !f.IsSwitch(), false});
    out.Flags = std::move(flags);
  }
  out.Stage = removeStagePrefix(command);
  out.Namespace = namespacePath;
  out.Name = command.name;
  if (!command.aliases.empty()) out.Aliases = command.aliases;
  out.Description = command.description;
  out.Usage = command.usage;
  out.Hidden = false;
  return out;
}

Definition getPluginCommandDefinition(const std::string& namespacePath, const std::vector<cli::CommandPtr>& commands) {
  const std::string path = namespacePath.empty() ? "catalog" : namespacePath;
  Definition def;
  for (const auto& c : commands) {
    if (c->subcommands.empty()) {
      def.commands.push_back(convertToPluginCommand(path, *c));
      continue;
    }
    // A group "offering" at the top becomes "catalog offering", which is the namespace of its
    // leaves. Its own record goes in after those of its nested groups.
    const std::string groupPath = path + " " + c->name;
    Definition inner = getPluginCommandDefinition(groupPath, c->subcommands);
    for (auto& cmd : inner.commands) def.commands.push_back(std::move(cmd));
    sdk::plugin::Namespace ns;
    ns.Name = groupPath;
    if (!c->aliases.empty()) ns.Aliases = c->aliases;
    ns.Description = c->description;
    inner.namespaces.push_back(std::move(ns));
    for (auto& ns2 : inner.namespaces) def.namespaces.push_back(std::move(ns2));
  }
  return def;
}

Definition GetPluginCommandDefinition(const std::vector<cli::CommandPtr>& commands) {
  // No annotation here, so that convertToPluginCommand still finds the stage markers.
  Definition def = getPluginCommandDefinition("", CLICommands(false, commands));
  sdk::plugin::Namespace top;
  top.Name = "catalog";
  top.Description = i18n::T("Manage Zolt Cloud Kantile Catalogs and Offerings.");
  def.namespaces.push_back(std::move(top));
  return def;
}

}  // namespace kt::prep
