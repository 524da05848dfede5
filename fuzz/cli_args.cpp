// The command-line parser over the plug-in's real command tree, with every
// action replaced by one that only reads its flags and arguments: the input
// is the argument list (split at NUL bytes); a first byte picks the behaviour
// level, and an odd one asks for completion candidates instead of a run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/cli/app.h"
#include "plugin/commands/registry.h"
#include "plugin/entry/run.h"
#include "plugin/framework/behavior.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"
#include "plugin/framework/prep.h"
#include "sdk/terminal/ui.h"

namespace {

using kt::cli::CommandPtr;
using kt::cli::Context;

// An action that reads what a real one reads before it would talk to a service.
sdk::Status ReadOnly(Context& context) {
  const CommandPtr& command = context.command();
  for (const auto& flag : command->flags) {
    for (const auto& name : flag.Names()) (void)context.Value(name);
  }
  if (!command->flags.empty()) {
    const std::string first = command->flags.front().LongName();
    auto value = kt::cliutils::GetFlagOrArg(context, context.Args(), first, "VALUE", 0, "");
    if (!value) return std::unexpected(value.error());
    (void)kt::cliutils::SplitOnCommas(*value);
  }
  return {};
}

void ReplaceActions(const std::vector<CommandPtr>& commands) {
  for (const auto& c : commands) {
    if (c->action) c->action = ReadOnly;
    ReplaceActions(c->subcommands);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const char* const kLevels[] = {"", "0.4", "1.0", "2.0"};
  const char* level = kLevels[(data[0] >> 1) % 4];
  if (*level == '\0') {
    unsetenv("KT_BETA_VERSION");
  } else {
    setenv("KT_BETA_VERSION", level, 1);
  }
  const bool complete = (data[0] & 1) != 0;
  std::vector<std::string> args = fuzz::SplitAtNul(fuzz::AsText(data + 1, size - 1));
  if (args.size() > 64) return 0;
  args.insert(args.begin(), "catalog");
  if (complete) args.push_back(kt::cli::kCompletionFlag);

  std::istringstream in;
  std::ostringstream out, err;
  auto ui = sdk::terminal::NewUI(in, out, err);
  const auto behavior = kt::behavior::New(level);
  kt::flags::Reload(kt::behavior::NewCommandConstructor(behavior));
  kt::cli::App app;
  app.name = "zoltcloud catalog";
  app.enableBashCompletion = true;
  app.writer = &out;
  app.errWriter = &err;
  app.services->ui = ui;
  kt::cliutils::AppRunner(app).OverrideBehavior(behavior);
  app.commandNotFound = kt::commandNotFound;
  app.commands = kt::prep::CLICommands(true, kt::commands::CLICommands());
  ReplaceActions(app.commands);

  const int status = kt::GuardRun([&] { return kt::ReportRun(app.Run("/opt/zoltcloud/plugins/orbisel", args), *ui); });
  FUZZ_CHECK(status >= 0 && status <= 3);
  return 0;
}
