/*
 * Turns an argument list into flag values and leftover arguments. ReorderArgs knows no flag
 * definitions and moves whatever looks like a flag, with a possible value, to the front.
 * ParseFlags then reads from the front until a non-flag, a "--" or an error. Values are stored
 * under every name of a flag, defaults included, so a lookup works by any name even after a failed
 * parse.
 */
#include "plugin/cli/flag_parse.h"

#include <fmt/format.h>

#include <algorithm>

namespace kt::cli {

std::vector<std::string> ReorderArgs(const std::vector<std::string>& args) {
  std::vector<std::string> flags, others;
  bool readValue = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      others.insert(others.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (readValue && !arg.starts_with("-")) {
      readValue = false;
      flags.push_back(arg);
      continue;
    }
    readValue = false;
    if (arg != "-" && arg.starts_with("-")) {
      flags.push_back(arg);
      // Without "=" the next argument may be the value: {"x", "-o", "json"} becomes {"-o", "json",
      // "x"}, so the pair stays together.
      readValue = arg.find('=') == std::string::npos;
    } else {
      others.push_back(arg);
    }
  }
  flags.insert(flags.end(), others.begin(), others.end());
  return flags;
}

std::optional<bool> ParseBool(const std::string& text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") return false;
  return std::nullopt;
}

namespace {

std::string DefaultOf(const Flag& f) {
  // Switch values are normalised to "true" or "false", since Context::Bool compares with "true"; a
  // default that is no boolean counts as false.
  if (f.IsSwitch()) return ParseBool(f.value).value_or(false) ? "true" : "false";
  return f.value;
}

// The flag that bears a name, or -1.
int FindFlag(const std::vector<Flag>& flags, const std::string& name) {
  for (std::size_t i = 0; i < flags.size(); ++i)
    for (const auto& n : flags[i].Names())
      if (n == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

ParsedFlags ParseFlags(const std::vector<Flag>& flags, const std::vector<std::string>& args) {
  ParsedFlags out;
  // Per flag: the names used on the line, in flag-name order, and the last value.
  std::vector<std::optional<std::string>> given(flags.size());
  std::vector<std::vector<std::string>> usedNames(flags.size());

  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    // An empty argument and a lone "-" are positional and end the flags.
    if (s.size() < 2 || s[0] != '-') break;
    std::size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" ends the flags and is dropped
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      out.error = fmt::format("bad flag syntax: {}", s);
      break;
    }
    ++i;
    std::optional<std::string> value;
    // The first "=" splits, so "a=b=c" gives the name "a" and the value "b=c"; an "=" at position
    // 0 was rejected above.
    if (auto eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    int idx = FindFlag(flags, name);
    if (idx < 0) {
      out.error = fmt::format("flag provided but not defined: -{}", name);
      break;
    }
    const Flag& f = flags[static_cast<std::size_t>(idx)];
    std::string v;
    if (f.IsSwitch()) {
      if (value) {
        auto b = ParseBool(*value);
        if (!b) {
          out.error = fmt::format("invalid boolean value \"{}\" for -{}: parse error", *value, name);
          break;
        }
        v = *b ? "true" : "false";
      } else {
        v = "true";
      }
    } else {
      // The next argument is taken whatever it looks like, even one that begins with a dash.
      if (!value && i < args.size()) value = args[i++];
      if (!value) {
        out.error = fmt::format("flag needs an argument: -{}", name);
        break;
      }
      v = *value;
    }
    // A repeated flag keeps its last value.
    given[static_cast<std::size_t>(idx)] = v;
    auto& used = usedNames[static_cast<std::size_t>(idx)];
    if (std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
  }
  out.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());

  for (std::size_t k = 0; k < flags.size(); ++k) {
    if (!out.error && usedNames[k].size() > 1) {
      // Report the two names in the order the definition lists them.
      std::vector<std::string> inOrder;
      for (const auto& n : flags[k].Names())
        if (std::find(usedNames[k].begin(), usedNames[k].end(), n) != usedNames[k].end()) inOrder.push_back(n);
      // Two entries are certain, since each used name was found among this flag's names. Using
      // both names of "catalog, c" reports "c catalog", the later-listed one first.
      out.error = fmt::format("Cannot use two forms of the same flag: {} {}", inOrder[1], inOrder[0]);
    }
    std::string v = given[k] ? *given[k] : DefaultOf(flags[k]);
    for (const auto& n : flags[k].Names()) out.values[n] = v;
  }
  return out;
}

}  // namespace kt::cli
