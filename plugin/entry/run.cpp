// The run of one command line: the top-level handler, the command-line
// application over the prepared command tree, and the exit status.
#include <fmt/format.h>

#include <charconv>
#include <iostream>

#include "plugin/cli/app.h"
#include "plugin/entry/kt_plugin.h"
#include "plugin/entry/run.h"
#include "plugin/entry/trace_wrapper.h"
#include "plugin/entry/update_check.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"
#include "plugin/framework/prep.h"
#include "plugin/commands/registry.h"
#include "plugin/i18n/i18n.h"

namespace kt {

namespace {

// The whole text as a decimal integer (an optional sign allowed).
std::optional<int> IntegerText(std::string_view text) {
  // from_chars takes a minus but no plus, so a leading "+" is removed first. "+-3" is refused here
  // because the rest would otherwise be read as -3.
  if (text.starts_with("+")) {
    text.remove_prefix(1);
    if (text.starts_with("-")) return std::nullopt;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "3" gives 3, while "3x", an empty text or a value too
  // large for int gives nothing.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The namespace path split at every blank, then the arguments.
std::vector<std::string> ParserArguments(const std::string& commandNamespace, const std::vector<std::string>& args) {
  // The namespace "catalog offering" with the argument "list" gives catalog, offering, list. An
  // empty namespace still adds one empty element in front of the arguments.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto blank = commandNamespace.find(' ', start);
    out.push_back(commandNamespace.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

std::string TrimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

void commandNotFound(const cli::Context& context, const std::string& command) {
  std::ostream& err = context.app().ErrWriter();
  // The trim matters when command is empty, as the joined text would otherwise show a blank before
  // the closing quote.
  err << fmt::format("Command not found: '{}'\n\n", TrimBlanks(context.app().name + " " + command));
  err.flush();
  if (!cli::ShowSubcommandHelp(context)) {
    err << fmt::format("No help topic for '{}'\n", command);
    err.flush();
    // The run ends here with status 3; the top-level handler turns the
    // number into the exit status without printing anything.
    throw sdk::FatalError("3");
  }
}

// Turns exceptions into exit statuses: the "3" thrown by commandNotFound becomes 3, and any other
// text is printed and gives 1. Only types derived from std::exception are caught.
int GuardRun(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::string text = e.what();
    if (auto status = IntegerText(text)) return *status;
    std::cout << text << "\n";
    std::cout.flush();
    return 1;
  }
}

// Shows the message first and looks at the kind of error afterwards. A usage error may carry a
// callable that prints the help; if that fails in turn, its message is reported too and the status
// stays 2.
int ReportRun(const sdk::Status& ran, sdk::terminal::UI& ui) {
  if (ran) return 0;
  const sdk::Error& err = ran.error();
  ui.Failed(err.message);
  if (!err.Is(cliutils::kUsageErrorKind)) return 1;
  if (err.usage) {
    if (auto usageErr = err.usage()) {
      std::string tpl = i18n::T("Error generating usage: %s");
      // The placeholder is replaced by hand, so a translation that lacks "%s" is shown as it
      // stands, without the cause.
      if (auto at = tpl.find("%s"); at != std::string::npos) tpl.replace(at, 2, usageErr->message);
      ui.Failed(tpl);
    }
  }
  return 2;
}

int KtPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  return GuardRun([&] {
    // Runs inside the guard, so an exception from it also becomes an exit status, and before run,
    // so that the trace line written by init already has its time stamp.
    wrapDefaultLogger(context);
    return run(context, args);
  });
}

void KtPlugin::CheckPluginVersion(sdk::plugin::PluginContext& context, sdk::terminal::UI& ui) {
  // The qualifier selects the free function; the bare name would find this method first and not
  // the function meant.
  kt::CheckPluginVersion(context, ui);
}

int KtPlugin::run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  init(&context);
  if (!ui_) ui_ = sdk::terminal::NewStdUI();
  CheckPluginVersion(context, *ui_);

  cli::App app;
  app.name = context.CLIName() + " catalog";
  app.enableBashCompletion = true;
  app.version = PluginVersion();
  app.description = flags::SharedLabels().ManageCatalogs;
  app.writer = &ui_->Writer();
  app.services->ui = ui_;
  app.services->pluginContext = &context;
  app.commandNotFound = commandNotFound;
  app.commands = prep::CLICommands(true, commands::CLICommands());

  return ReportRun(app.Run(ProgramName(), ParserArguments(context.CommandNamespace(), args)), *ui_);
}

}  // namespace kt
