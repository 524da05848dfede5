#include "plugin/cli/app.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include "plugin/cli/completion.h"
#include "plugin/cli/flag_parse.h"
#include "plugin/cli/help.h"

namespace kt::cli {

namespace {

// Trailing slashes go first, so "/opt/kt/" gives "kt"; a path of slashes alone shrinks to "/" and
// is returned as such.
std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.find_last_of('/');
  return slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

bool HasName(const Command& c, const std::string& name) {
  return c.name == name || std::find(c.aliases.begin(), c.aliases.end(), name) != c.aliases.end();
}

sdk::Status Write(std::ostream& out, const std::string& text) {
  out << text;
  // Flushing before the check makes a failure of buffered output show up here, not after success
  // was reported.
  out.flush();
  if (!out) return sdk::Fail("unable to write the help text");
  return {};
}

sdk::Status HelpCommandAction(Context& c) {
  if (!c.Args().empty()) return ShowCommandHelp(c, c.Args().front());
  // The help command runs in the level it was added to, so the empty name asks for that
  // sub-level's own help.
  return c.app().isRoot() ? ShowAppHelp(c) : ShowCommandHelp(c, "");
}

CommandPtr NewHelpCommand() {
  auto help = std::make_shared<Command>();
  help->name = "help";
  help->aliases = {"h"};
  help->usage = "Shows a list of commands or help for one command";
  help->argsUsage = "[command]";
  help->action = HelpCommandAction;
  return help;
}

}  // namespace

std::string Context::Value(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

Flag HelpFlag() {
  Flag f;
  f.kind = FlagKind::Bool;
  f.name = "help, h";
  f.usage = "show help";
  return f;
}

Flag VersionFlag() {
  Flag f;
  f.kind = FlagKind::Bool;
  f.name = "version, v";
  f.usage = "print the version";
  return f;
}

std::ostream& App::Writer() const { return writer ? *writer : std::cout; }
std::ostream& App::ErrWriter() const { return errWriter ? *errWriter : std::cerr; }

CommandPtr App::Command(const std::string& name) const {
  for (const auto& c : commands)
    if (HasName(*c, name)) return c;
  return nullptr;
}

std::vector<Flag> App::LevelFlags() const {
  std::vector<Flag> out = flags;
  if (!hideHelp) out.push_back(HelpFlag());
  if (root_ && !hideVersion && !version.empty()) out.push_back(VersionFlag());
  return out;
}

void App::Setup() {
  if (setUp_) return;
  setUp_ = true;
  if (helpName.empty()) helpName = BaseName(programPath_);
  // A command already answering to "help" is kept. For a group the addition goes to the temporary
  // level's copy of the list, so the group's own sub-commands stay unchanged.
  if (!hideHelp && !Command("help")) commands.push_back(NewHelpCommand());
}

sdk::Status App::Run(const std::string& programPath, const std::vector<std::string>& arguments) {
  programPath_ = programPath;
  root_ = true;
  std::vector<std::string> args = arguments;
  bool shellComplete = enableBashCompletion && !args.empty() && args.back() == kCompletionFlag;
  // Removing the request keeps it away from the flag parser. With "kt", "ca" and the request, "ca"
  // becomes both the last word and the level's one argument.
  if (shellComplete) args.pop_back();
  // The first argument stands where a program name stands, so a typed word
  // exists only from the second on.
  std::string lastWord = shellComplete && args.size() >= 2 ? args.back() : std::string();
  std::vector<std::string> levelArgs;
  if (args.size() > 1) levelArgs.assign(args.begin() + 1, args.end());
  return RunLevel(levelArgs, nullptr, args, shellComplete, lastWord);
}

sdk::Status App::RunLevel(const std::vector<std::string>& levelArgs, const Context* parent,
                          const std::vector<std::string>& allArgs, bool shellComplete, const std::string& lastWord) {
  Setup();
  // The arguments are not reordered here: parsing must stop at the command word, so that flags
  // after it reach the command instead of being looked up among the level's flags.
  ParsedFlags parsed = ParseFlags(LevelFlags(), levelArgs);
  Context ctx(*this, nullptr, std::move(parsed.values), std::move(parsed.rest), parent);
  ctx.shellComplete = shellComplete;
  ctx.lastWord = lastWord;
  ctx.allArgs = allArgs;
  const auto& args = ctx.Args();

  // Completion comes before the error check, since a half-typed line may fail to parse and should
  // still yield candidates.
  if (shellComplete) {
    if (!args.empty())
      if (auto c = Command(args.front())) return RunCommand(c, ctx);
    PrintCompletions(ctx, nullptr);
    return {};
  }
  if (parsed.error) {
    Writer() << "Incorrect Usage. " << *parsed.error << "\n\n";
    (void)(root_ ? ShowAppHelp(ctx) : ShowSubcommandHelp(ctx));
    return sdk::Fail(*parsed.error, kParseErrorKind);
  }
  if (!hideHelp && ctx.Bool("help")) return root_ ? ShowAppHelp(ctx) : ShowSubcommandHelp(ctx);
  if (root_ && !hideVersion && !version.empty() && ctx.Bool("version"))
    return Write(Writer(), fmt::format("{} version {}\n", name, version));
  if (!args.empty())
    if (auto c = Command(args.front())) return RunCommand(c, ctx);
  // Reached with no arguments or with a first word that names no command; the action then finds
  // that word in Args().
  if (action) return action(ctx);
  if (!args.empty()) return ShowCommandHelp(ctx, args.front());
  return root_ ? ShowAppHelp(ctx) : ShowSubcommandHelp(ctx);
}

sdk::Status App::RunCommand(const CommandPtr& command, const Context& levelContext) {
  std::vector<std::string> tail(levelContext.Args().begin() + 1, levelContext.Args().end());
  if (command->IsGroup()) {
    App level;
    level.name = name + " " + command->name;
    level.helpName = level.name;
    level.usage = command->usage;
    level.description = command->description;
    level.argsUsage = command->argsUsage;
    level.commands = command->subcommands;
    level.flags = command->flags;
    level.services = services;
    level.commandNotFound = commandNotFound;
    level.enableBashCompletion = enableBashCompletion;
    level.hideHelp = hideHelp;
    level.version = version;
    level.hideVersion = hideVersion;
    level.writer = writer;
    level.errWriter = errWriter;
    level.action = command->action;
    level.programPath_ = programPath_;
    level.root_ = false;
    return level.RunLevel(tail, &levelContext, levelContext.allArgs, levelContext.shellComplete,
                          levelContext.lastWord);
  }

  std::vector<Flag> commandFlags = command->flags;
  if (!hideHelp) commandFlags.push_back(HelpFlag());
  ParsedFlags parsed = ParseFlags(commandFlags, ReorderArgs(tail));
  Context ctx(*this, command, std::move(parsed.values), std::move(parsed.rest), &levelContext);
  ctx.shellComplete = levelContext.shellComplete;
  ctx.lastWord = levelContext.lastWord;
  ctx.allArgs = levelContext.allArgs;

  if (ctx.shellComplete) {  // flags are not checked while completing
    PrintCompletions(ctx, command);
    return {};
  }
  if (parsed.error) {
    Writer() << "Incorrect Usage: " << *parsed.error << "\n\n";
    (void)ShowCommandHelp(ctx, command->name);
    return sdk::Fail(*parsed.error, kParseErrorKind);
  }
  if ((!hideHelp && ctx.Bool("help")) || !command->action) return ShowCommandHelp(ctx, command->name);
  return command->action(ctx);
}

sdk::Status ShowCommandHelp(const Context& context, const std::string& command) {
  App& app = context.app();
  if (command.empty()) return Write(app.Writer(), LevelHelpText(app));
  if (auto c = app.Command(command)) return Write(app.Writer(), CommandHelpText(*c, app.helpName + " " + c->name));
  if (!app.commandNotFound) return sdk::Fail(fmt::format("No help topic for '{}'", command));
  // The hook returns nothing, so an unknown word passed to it counts as success.
  app.commandNotFound(context, command);
  return {};
}

sdk::Status ShowSubcommandHelp(const Context& context) {
  return ShowCommandHelp(context, context.command() ? context.command()->name : std::string());
}

sdk::Status ShowAppHelp(const Context& context) { return Write(context.app().Writer(), AppHelpText(context.app())); }

std::function<std::optional<sdk::Error>()> CommandHelpAction(const Context& context) {
  // The copy is needed because a group's App is gone once RunCommand returns. The name is kept as
  // well, and the command is looked up again when the action runs.
  auto app = std::make_shared<App>(context.app());
  std::string name = context.command() ? context.command()->name : std::string();
  return [app, name]() -> std::optional<sdk::Error> {
    Context c(*app, nullptr, {}, {});
    auto shown = ShowCommandHelp(c, name);
    if (!shown) return shown.error();
    return std::nullopt;
  };
}

}  // namespace kt::cli
