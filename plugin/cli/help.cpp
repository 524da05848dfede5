/*
 * Builds the help texts and the option and command lists in them. Each text builder collects its
 * sections in one string, with a tab between names and their usage, and passes the whole to
 * AlignColumns at the end. Hidden flags and commands are filtered out before their lines are made,
 * and sections such as the description are left out when their field is empty. Nothing is written
 * here; the caller gets the string.
 */
#include "plugin/cli/help.h"

#include <utf8proc.h>

#include <algorithm>

#include "plugin/cli/app.h"
#include "plugin/cli/columns.h"

namespace kt::cli {

namespace {

std::string TrimSpace(const std::string& s) {
  const char* ws = " \t\n\v\f\r";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> NamesOf(const Command& c) {
  std::vector<std::string> names{c.name};
  names.insert(names.end(), c.aliases.begin(), c.aliases.end());
  return names;
}

std::vector<utf8proc_int32_t> CodePoints(const std::string& s) {
  std::vector<utf8proc_int32_t> out;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // An invalid byte counts as one replacement character, and stepping one byte keeps the loop
    // moving, since n is negative then.
    if (n <= 0) {
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(cp);
    p += n;
    left -= n;
  }
  return out;
}

// The "COMMANDS:" section body: each category as the help layouts show it.
std::string CommandList(const std::vector<CommandPtr>& commands) {
  std::string out;
  for (const auto& cat : VisibleCategories(commands)) {
    if (!cat.name.empty()) {
      // The heading holds no tab, so it breaks the run of aligned lines and each category gets its
      // own column width.
      out += "\n\n   " + cat.name + ":";
      for (const auto& c : cat.commands) out += "\n     " + Join(NamesOf(*c), ", ") + "\t" + c->usage;
    } else {
      for (const auto& c : cat.commands) out += "\n   " + Join(NamesOf(*c), ", ") + "\t" + c->usage;
    }
  }
  return out;
}

// Option lines as command and level help show them: every line is followed by
// a line break and the indentation of the next, so the block ends with an
// indented empty line.
std::string OptionLines(const std::vector<Flag>& flags) {
  std::string out = "\n\nOPTIONS:\n   ";
  for (const auto& f : flags) out += FlagLine(f) + "\n   ";
  return out;
}

}  // namespace

std::string FlagLine(const Flag& flag) {
  auto names = flag.Names();
  std::string prefixed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) prefixed += ", ";
    // A name of one character gets one dash: "catalog, c" with a value becomes "--catalog value,
    // -c value".
    prefixed += (CodePoints(names[i]).size() == 1 ? "-" : "--") + names[i];
    if (flag.TakesValue()) prefixed += " value";
  }
  std::string usage = flag.usage;
  if (flag.TakesValue() && !flag.value.empty()) usage += " (default: \"" + flag.value + "\")";
  // Trimming removes the leading blank left when a default follows an empty usage text.
  return prefixed + "\t" + TrimSpace(usage);
}

std::vector<Flag> VisibleFlags(const std::vector<Flag>& flags) {
  std::vector<Flag> out;
  for (const auto& f : flags)
    if (!f.hidden) out.push_back(f);
  return out;
}

bool CategoryLess(const std::string& a, const std::string& b) {
  auto ar = CodePoints(a), br = CodePoints(b);
  std::size_t shared = std::min(ar.size(), br.size());
  for (std::size_t i = 0; i < shared; ++i) {
    // Case is ignored first, so "apps" comes before "Build". Letters that differ in case alone
    // decide at once, which puts "Ab" before "aa".
    auto la = utf8proc_tolower(ar[i]), lb = utf8proc_tolower(br[i]);
    if (la != lb) return la < lb;
    if (ar[i] != br[i]) return ar[i] < br[i];
  }
  // With no difference in the shared part, this puts "app" before "apps" and gives false for equal
  // names, as a sort order requires.
  return a < b;
}

std::vector<Category> VisibleCategories(const std::vector<CommandPtr>& commands) {
  std::vector<Category> cats;
  for (const auto& c : commands) {
    // Skipped before the lookup, so a category whose commands are all hidden is not created.
    if (c->hidden) continue;
    auto it = std::find_if(cats.begin(), cats.end(), [&](const Category& k) { return k.name == c->category; });
    if (it == cats.end()) {
      cats.push_back({c->category, {}});
      // push_back may have moved the elements, so the iterator is taken anew.
      it = cats.end() - 1;
    }
    it->commands.push_back(c);
  }
  // The empty category name sorts first, which puts uncategorised commands above the headed
  // groups.
  std::stable_sort(cats.begin(), cats.end(),
                   [](const Category& x, const Category& y) { return CategoryLess(x.name, y.name); });
  return cats;
}

std::string CommandHelpText(const Command& command, const std::string& helpName) {
  auto flags = VisibleFlags(command.flags);
  std::string t = "NAME:\n   " + helpName + " - " + command.usage + "\n\nUSAGE:\n   " + helpName;
  if (!flags.empty()) t += " [command options]";
  t += " " + (command.argsUsage.empty() ? std::string("[arguments...]") : command.argsUsage);
  if (!command.category.empty()) t += "\n\nCATEGORY:\n   " + command.category;
  if (!command.description.empty()) t += "\n\nDESCRIPTION:\n   " + command.description;
  if (!flags.empty()) t += OptionLines(flags);
  t += "\n";
  // Alignment covers the whole text, so tabs inside a usage or description text act as cell
  // separators too.
  return AlignColumns(t);
}

std::string LevelHelpText(const App& app) {
  auto flags = VisibleFlags(app.LevelFlags());
  // At a level the description replaces the usage in the NAME section instead of getting a section
  // of its own.
  std::string t = "NAME:\n   " + app.helpName + " - " + (app.description.empty() ? app.usage : app.description) +
                  "\n\nUSAGE:\n   " + app.helpName + " command";
  if (!flags.empty()) t += " [command options]";
  t += " " + (app.argsUsage.empty() ? std::string("[arguments...]") : app.argsUsage);
  t += "\n\nCOMMANDS:" + CommandList(app.commands);
  if (!flags.empty()) t += OptionLines(flags);
  t += "\n";
  return AlignColumns(t);
}

std::string AppHelpText(const App& app) {
  auto flags = VisibleFlags(app.LevelFlags());
  std::string t = "NAME:\n   " + app.name;
  if (!app.usage.empty()) t += " - " + app.usage;
  t += "\n\nUSAGE:\n   " + app.helpName + " ";
  if (!flags.empty()) t += "[global options]";
  if (!app.commands.empty()) t += " command [command options]";
  t += " " + (app.argsUsage.empty() ? std::string("[arguments...]") : app.argsUsage);
  if (!app.version.empty() && !app.hideVersion) t += "\n\nVERSION:\n   " + app.version;
  if (!app.description.empty()) t += "\n\nDESCRIPTION:\n   " + app.description;
  // Avoids a heading over an empty list when every command is hidden.
  bool anyVisible = std::any_of(app.commands.begin(), app.commands.end(), [](const CommandPtr& c) { return !c->hidden; });
  if (anyVisible) t += "\n\nCOMMANDS:" + CommandList(app.commands);
  if (!flags.empty()) {
    t += "\n\nGLOBAL OPTIONS:";
    // The break stands in front of each line, so unlike OptionLines this block ends without an
    // indented empty line.
    for (const auto& f : flags) t += "\n   " + FlagLine(f);
  }
  t += "\n";
  return AlignColumns(t);
}

}  // namespace kt::cli
