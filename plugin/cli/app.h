// The command-line application: one level of nested commands, its flags, help,
// completion and the hand-over to sub-levels and command actions.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/cli/command.h"
#include "sdk/common/error.h"

namespace sdk::terminal {
class UI;
}
namespace sdk::plugin {
class PluginContext;
}

namespace kt::cli {

// The last argument that asks for completion candidates instead of a run.
inline constexpr const char* kCompletionFlag = "--generate-bash-completion";
// Error kind of the parser's own complaints (unknown flag, missing value, ...).
inline constexpr const char* kParseErrorKind = "parse";

// What the plug-in hands to the command actions of a run; every level of the
// run shares it.
struct Services {
  std::shared_ptr<sdk::terminal::UI> ui;
  sdk::plugin::PluginContext* pluginContext = nullptr;
  // The behaviour level the actions read instead of the process's, as its
  // text ("1.0"); empty: the process's level. A run never sets it.
  std::string behavior;
};

class App;

// The hook called with the word that names no command of a level.
using CommandNotFoundFunc = std::function<void(const Context&, const std::string&)>;

// What an action sees: its level, its command, the flag values and the
// positional arguments.
class Context {
 public:
  Context(App& app, CommandPtr command, std::map<std::string, std::string> values, std::vector<std::string> args,
          const Context* parent = nullptr)
      : app_(&app), command_(std::move(command)), values_(std::move(values)), args_(std::move(args)),
        parent_(parent) {}

  App& app() const { return *app_; }
  // The running command; null at a level (no command word chosen).
  const CommandPtr& command() const { return command_; }
  // Value of a flag of this context by any of its names: the text given, the
  // default when not given, "true"/"false" for switches, "" for unknown names.
  std::string Value(const std::string& name) const;
  bool Bool(const std::string& name) const { return Value(name) == "true"; }
  const std::vector<std::string>& Args() const { return args_; }
  const Context* parent() const { return parent_; }

  bool shellComplete = false;
  // The word typed before the completion flag (empty when none).
  std::string lastWord;
  // Every argument of the run, for completion.
  std::vector<std::string> allArgs;

 private:
  App* app_;
  CommandPtr command_;
  std::map<std::string, std::string> values_;  // by every name of each defined flag
  std::vector<std::string> args_;
  const Context* parent_;
};

class App {
 public:
  std::string name;
  // Name used in help texts; empty: the program's file name (set by Run).
  std::string helpName;
  std::string usage;
  std::string description;
  std::string version = "0.0.0";
  std::string argsUsage;
  std::vector<CommandPtr> commands;
  std::vector<Flag> flags;
  std::shared_ptr<Services> services = std::make_shared<Services>();
  CommandNotFoundFunc commandNotFound;
  bool enableBashCompletion = false;
  bool hideHelp = false;
  bool hideVersion = false;
  // Action of the level when no command word is given (groups have none).
  Action action;
  std::ostream* writer = nullptr;     // help, completion; standard output when null
  std::ostream* errWriter = nullptr;  // standard error when null

  // Runs the namespace level. `programPath` names the executable (its last
  // element names commands in help); arguments[0] stands where a program
  // name stands, the rest select and run a command.
  sdk::Status Run(const std::string& programPath, const std::vector<std::string>& arguments);

  // The command of this level (help included once set up) with a name or alias.
  CommandPtr Command(const std::string& name) const;
  std::ostream& Writer() const;
  std::ostream& ErrWriter() const;
  const std::string& programPath() const { return programPath_; }
  bool isRoot() const { return root_; }

  // Flags of the level as parsed: its own, then help and (namespace only) version.
  std::vector<Flag> LevelFlags() const;

 private:
  void Setup();
  sdk::Status RunLevel(const std::vector<std::string>& levelArgs, const Context* parent,
                       const std::vector<std::string>& allArgs, bool shellComplete, const std::string& lastWord);
  sdk::Status RunCommand(const CommandPtr& command, const Context& levelContext);

  std::string programPath_;
  bool root_ = true;
  bool setUp_ = false;
};

// The built-in help flag ("help, h") and version flag ("version, v").
Flag HelpFlag();
Flag VersionFlag();

// Help of a level's command by name or alias; "" shows the level help. A name
// that no command bears goes to the level's unknown-command hook (or is an
// error "No help topic for '...'" without one). Fails when the output fails.
sdk::Status ShowCommandHelp(const Context& context, const std::string& command);
// Help of the level the context belongs to.
sdk::Status ShowSubcommandHelp(const Context& context);
// Application help of the namespace level.
sdk::Status ShowAppHelp(const Context& context);
// A self-contained action that prints the help of the context's current
// command later, after the run has returned.
std::function<std::optional<sdk::Error>()> CommandHelpAction(const Context& context);

}  // namespace kt::cli
