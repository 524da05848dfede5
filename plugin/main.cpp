// Process entry: the metadata debug print, shell completion on behalf of the
// host, or the hand-shake / command run.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "plugin/entry/kt_plugin.h"
#include "plugin/errors/errors.h"
#include "plugin/i18n/i18n.h"
#include "sdk/plugin/plugin.h"
#include "sdk/terminal/escape.h"

namespace {

// A run is short and may decode answers of many megabytes. Large blocks come
// from the heap instead of mappings of their own, freed memory stays for the
// next allocation instead of going back to the system, and the heap grows in
// big steps: fresh pages are what an answer's decoding mostly waits for.
// The first stretch of the heap is also offered huge pages (where the system
// grants them on request), so that a large answer costs a few page faults
// instead of thousands.
void TuneAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold the allocator takes
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 16 << 20);
  // No fast bins: the thread cache serves small blocks already, and with
  // fast bins every large request (such as a decoded list of records) first
  // sweeps them.
  mallopt(M_MXFAST, 0);

  // A block this large grows the heap (nothing of that size is free yet)
  // without being mapped on its own; once freed it is the heap's free top.
  constexpr std::size_t kStretch = 24 << 20;
  constexpr std::uintptr_t kHuge = 2 << 20;
  void* probe = std::malloc(kStretch);
  if (probe == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(probe);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(probe);
  // Only when the block really came from the heap's end.
  if (end < begin + kStretch || end - begin > kStretch + (32 << 20)) return;
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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
