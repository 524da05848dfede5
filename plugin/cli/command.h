// Commands and flags of the command-line parser.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/common/error.h"

namespace kt::cli {

class Context;  // the running command's context, defined by the parser

using Action = std::function<sdk::Status(Context&)>;

enum class FlagKind { String, Bool };

// A flag definition. The plain part (name string, usage, ...) is what the
// parser reads; the extended kinds add four presentation attributes that only
// the usage line generator reads (a plain flag answers none of them).
struct Flag {
  FlagKind kind = FlagKind::String;
  std::string name;   // comma-separated names, long one first: "catalog, c"
  std::string usage;  // help text
  std::string envVar;
  std::string filePath;
  bool required = false;  // the parser's own "required" (never set by this plug-in)
  bool hidden = false;
  bool takesFile = false;
  std::string value;  // default value

  // Extended kinds (StringFlag / BoolFlag).
  bool extended = false;
  bool repeat = false;
  bool require = false;
  std::string groupID;
  std::string targetName;

  bool IsSwitch() const { return kind == FlagKind::Bool; }
  bool TakesValue() const { return kind == FlagKind::String; }
  // Names in order, blanks around each removed, empty ones dropped.
  std::vector<std::string> Names() const;
  // The first (long) name.
  std::string LongName() const;

  // The four attributes as the usage generator sees them.
  bool Repeated() const { return extended && repeat; }
  bool Required() const { return extended && require; }
  std::string Group() const { return extended ? groupID : std::string(); }
  std::string Target() const { return extended && kind == FlagKind::String ? targetName : std::string(); }
};

struct Command;
using CommandPtr = std::shared_ptr<Command>;

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string usage;        // one-line usage text
  std::string argsUsage;    // argument text shown in help, e.g. "[command]"
  std::string description;
  std::string category;
  std::vector<Flag> flags;
  std::vector<CommandPtr> subcommands;  // a command with sub-commands is a group
  bool hidden = false;
  Action action;  // absent for groups

  bool IsGroup() const { return !subcommands.empty(); }
  // A deep copy (sub-commands copied too).
  CommandPtr Clone() const;
};

}  // namespace kt::cli
