// kantile-emulator: local stand-in for the catalog-management, global catalog
// and IAM token services. See --help.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tools/emulator/options.h"
#include "tools/emulator/server.h"

int main(int argc, char** argv) {
  auto options = emu::ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "kantile-emulator: %s\n", options.error().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(emu::HelpText().c_str(), stdout);
    return 0;
  }

  // SIGINT and SIGTERM are taken by one waiting thread; every other thread,
  // the server's included, has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  emu::Server server(*options);
  if (auto st = server.Init(); !st) {
    std::fprintf(stderr, "kantile-emulator: %s\n", st.error().message.c_str());
    return 1;
  }
  auto url = server.Bind();
  if (!url) {
    std::fprintf(stderr, "kantile-emulator: %s\n", url.error().message.c_str());
    return 1;
  }

  std::atomic<bool> served{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (options->verbose && !served) std::fprintf(stderr, "kantile-emulator: stopping (signal %d)\n", sig);
    // The server may not have entered its loop yet; keep asking until the
    // loop has ended.
    while (!served) {
      server.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::printf("%s\n", url->c_str());
  std::fflush(stdout);
  if (options->verbose) std::fprintf(stderr, "kantile-emulator: serving on %s\n", url->c_str());

  bool ok = server.Run();
  served = true;
  // Wake the signal thread when the loop ended for another reason.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();

  int status = ok ? 0 : 1;
  if (!ok) std::fprintf(stderr, "kantile-emulator: the server stopped with an error\n");
  if (auto st = server.SaveState(); !st) {
    std::fprintf(stderr, "kantile-emulator: %s\n", st.error().message.c_str());
    status = 1;
  } else if (!options->statePath.empty() && options->verbose) {
    std::fprintf(stderr, "kantile-emulator: state saved to %s\n", options->statePath.c_str());
  }
  return status;
}
