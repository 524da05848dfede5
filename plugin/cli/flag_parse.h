// Reading flags from an argument list: the order fix-up that lets flags follow
// positional arguments, and the parse itself.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/cli/command.h"

namespace kt::cli {

// Moves every flag argument (a lone "-" excepted) to the front in its order,
// together with the argument after it when the flag holds no "=" and that
// argument does not begin with "-". A lone "--" stops the moving: it and
// everything after it stay at the end.
std::vector<std::string> ReorderArgs(const std::vector<std::string>& args);

// "1", "t", "T", "TRUE", "true", "True" and the matching false forms.
std::optional<bool> ParseBool(const std::string& text);

struct ParsedFlags {
  // Value of every name of every flag: given, else the default ("false" for
  // switches).
  std::map<std::string, std::string> values;
  // What follows the flags ("--" removed when it ended them).
  std::vector<std::string> rest;
  // The parser's complaint, if any.
  std::optional<std::string> error;
};

// Reads flags from the front of the list until the first argument that is no
// flag. Flags take one or two dashes; a value follows after "=" or as the next
// argument; a switch takes a value only after "=".
ParsedFlags ParseFlags(const std::vector<Flag>& flags, const std::vector<std::string>& args);

}  // namespace kt::cli
