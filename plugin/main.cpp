// Process entry: the metadata debug print, shell completion on behalf of the
// host, or the hand-shake / command run.
#include <malloc.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "plugin/entry/kt_plugin.h"
#include "plugin/errors/errors.h"
#include "sdk/plugin/plugin.h"

namespace {

// A run is short and may decode answers of many megabytes. Large blocks come
// from the heap instead of mappings of their own, freed memory stays for the
// next allocation instead of going back to the system, and the heap grows in
// big steps: fresh pages are what an answer's decoding mostly waits for.
void TuneAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold the allocator takes
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocator();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kt::SetProgramPath(argc > 0 ? argv[0] : kt::kPluginName);
  try {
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
    return sdk::plugin::StartWithArgs(plugin, args);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
