/*
 * Prints completion candidates for the word being typed, drawn from the level or command that the
 * run has reached. A word starting with a dash selects flag names; another word, or none, selects
 * command names. Flag names are filtered by the typed text, while command names are listed without
 * matching them against it.
 */
#include "plugin/cli/completion.h"

#include <ostream>

#include "sdk/env/env.h"

namespace kt::cli {

namespace {

std::size_t CodePointCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Dashed(const std::string& name) { return (CodePointCount(name) == 1 ? "-" : "--") + name; }

// Whether a name of the flag already stands on the line (the word being
// completed does not count).
bool OnCommandLine(const Flag& flag, const Context& ctx) {
  const auto& all = ctx.allArgs;
  // The completion request has already been removed from the list, so its last entry is the word
  // being completed.
  std::size_t typed = all.empty() ? 0 : all.size() - 1;
  for (const auto& name : flag.Names()) {
    for (const std::string& form : {"-" + name, "--" + name}) {
      for (std::size_t i = 0; i < typed; ++i)
        if (all[i] == form || all[i].starts_with(form + "=")) return true;
    }
  }
  return false;
}

void PrintFlagSuggestions(const Context& ctx, const std::vector<Flag>& flags, std::ostream& out) {
  const std::string& last = ctx.lastWord;
  // The word must begin with a dash, as the caller checks: substr(1) on an empty string would
  // throw.
  std::string cur = last.substr(last.starts_with("--") ? 2 : 1);
  bool longOnly = last.starts_with("--");
  for (const auto& flag : flags) {
    if (flag.hidden || OnCommandLine(flag, ctx)) continue;
    for (const auto& name : flag.Names()) {
      if (longOnly && CodePointCount(name) == 1) continue;
      // For "-c" and the names "catalog" and "c", this prints "--catalog" and leaves out "c",
      // which is already complete.
      if (name.starts_with(cur) && name != cur) out << Dashed(name) << "\n";
    }
  }
}

void PrintCommandSuggestions(const std::vector<CommandPtr>& commands, std::ostream& out) {
  bool withUsage = sdk::env::Getenv("_CLI_ZSH_AUTOCOMPLETE_HACK") == "1";
  for (const auto& c : commands) {
    if (c->hidden) continue;
    std::vector<std::string> names{c->name};
    names.insert(names.end(), c->aliases.begin(), c->aliases.end());
    for (const auto& n : names) out << n << (withUsage ? ":" + c->usage : std::string()) << "\n";
  }
}

}  // namespace

void PrintCompletions(const Context& context, const CommandPtr& command) {
  std::ostream& out = context.app().Writer();
  if (context.lastWord.starts_with("-")) {
    // LevelFlags adds the built-in help flag unless help is hidden; command->flags below is the
    // bare definition.
    PrintFlagSuggestions(context, context.app().LevelFlags(), out);
    if (command) PrintFlagSuggestions(context, command->flags, out);
  } else if (command) {
    PrintCommandSuggestions(command->subcommands, out);
  } else {
    PrintCommandSuggestions(context.app().commands, out);
  }
  out.flush();
}

}  // namespace kt::cli
