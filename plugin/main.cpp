// Process entry: the metadata debug print, shell completion on behalf of the
// host, or the hand-shake / command run.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "plugin/entry/kt_plugin.h"
#include "plugin/errors/errors.h"
#include "plugin/i18n/i18n.h"
#include "sdk/common/process.h"
#include "sdk/plugin/plugin.h"
#include "sdk/terminal/escape.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kt::SetProgramPath(argc > 0 ? argv[0] : kt::kPluginName);
  try {
#ifdef ORBISEL_RELEASE_VERSION
    kt::SetPluginVersion(ORBISEL_RELEASE_VERSION);  // a build of this code under another release number
#endif
    (void)kt::mustGetVersion();
    kt::errors::Init();  // the error catalog is made once, in English, before anything else
    if (!args.empty() && args[0] == "metadata") {
      kt::KtPlugin plugin;
      std::cout << sdk::plugin::DebugMetadata(plugin.GetMetadata()) << "\n";
      return 0;
    }
    if (!args.empty() && args[0] == "SendCompletion") {
      args.erase(args.begin());
      args.push_back("--generate-bash-completion");
    }
    kt::KtPlugin plugin;
    const int status = sdk::plugin::StartWithArgs(plugin, args);
    sdk::process::Finish(status);
  } catch (const std::exception& e) {
    std::cerr << sdk::terminal::EscapeControls(e.what()) << "\n";
    return 1;
  } catch (...) {
    // Nothing may end the process by a signal (an uncaught exception aborts).
    std::string text = "unexpected error";
    try {
      text = kt::i18n::T(text);
    } catch (...) {
    }
    std::cerr << text << "\n";
    return 1;
  }
}
