// A signal while a configuration file is being replaced: the old file or the
// new one stays, never the temporary file (which holds the tokens), and the
// process still ends by that signal. Dispositions the process had before are
// left as they were.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "sdk/common/signals.h"
#include "sdk/config/file_helpers.h"
#include "signal_child.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* Name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGPIPE"; }

// A child replaces config.json over and over (a large file, so that most of
// its time goes to writing and flushing the temporary file) until a signal
// comes at a random moment.
TEST(InterruptedWrite, TheOldOrTheNewFileStaysAndNoTemporaryFile) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/config.json";
  const std::string first = "{\"IAMToken\": \"" + std::string(1 << 20, 'a') + "\"}";
  const std::string second = "{\"IAMToken\": \"" + std::string(1 << 20, 'b') + "\"}";
  ASSERT_TRUE(sdk::config::WriteFileAtomic(path, first));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause(0, 8000);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(Name(sig)) + " round " + std::to_string(round));
      int n = 0;
      const auto end = testsupport::SignalDuringWork(
          [] {}, [&] { (void)sdk::config::WriteFileAtomic(path, n++ % 2 == 0 ? second : first); },
          std::chrono::microseconds(pause(rng)), {sig});
      ASSERT_FALSE(end.timedOut);
      EXPECT_EQ(end.signal, sig) << "exit status " << end.exitStatus;
      ASSERT_EQ(Names(dir.path()), std::vector<std::string>{"config.json"});
      const std::string now = Read(path);
      EXPECT_TRUE(now == first || now == second) << now.size() << " bytes";
    }
  }
}

// A signal ignored when the process started (nohup, a background job) stays
// ignored through the writes; the next one still ends the process cleanly.
TEST(InterruptedWrite, AnIgnoredSignalStaysIgnored) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/config.json";
  const std::string text(1 << 20, 'x');
  bool alive = false;
  const auto end = testsupport::SignalDuringWork([] { ::signal(SIGHUP, SIG_IGN); },
                                                 [&] { (void)sdk::config::WriteFileAtomic(path, text); }, 2ms,
                                                 {SIGHUP, SIGTERM}, &alive);
  ASSERT_FALSE(end.timedOut);
  EXPECT_TRUE(alive) << "SIGHUP ended the process";
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.json"});
}

// The deferral itself: a signal that comes meanwhile, to this thread or to
// another one, takes its usual effect when the deferral ends, not before.
TEST(DeferTerminationSignals, ASignalMeanwhileEndsTheProcessAfterwards) {
  for (const bool otherThread : {false, true}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(std::string(Name(sig)) + (otherThread ? " to the process" : " to the thread"));
      int out[2];
      ASSERT_EQ(::pipe(out), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(out[0]);
        // A thread that does not block the signal: a signal sent to the
        // process goes to it.
        std::thread idle([] { std::this_thread::sleep_for(2s); });
        idle.detach();
        {
          sdk::DeferTerminationSignals deferred;
          if (otherThread) {
            ::kill(::getpid(), sig);
            std::this_thread::sleep_for(100ms);
          } else {
            ::raise(sig);
          }
          (void)!::write(out[1], "during ", 7);
        }
        (void)!::write(out[1], "after", 5);
        ::_exit(0);
      }
      ::close(out[1]);
      std::string seen;
      char buf[64];
      for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
      ::close(out[0]);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_EQ(seen, "during ");
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), sig);
    }
  }
}

int gHandled = 0;
extern "C" void CountSignal(int) { ++gHandled; }

// Ignored signals and installed handlers (such as a prompt's) keep their
// disposition; a handled signal runs its handler once the deferral ends; the
// signal mask is as before.
TEST(DeferTerminationSignals, DispositionsAndTheMaskAreLeftAsTheyWere) {
  struct sigaction handler {}, oldInt {}, oldHup {}, oldTerm {};
  handler.sa_handler = CountSignal;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &handler, &oldInt), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &oldHup), 0);
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &usual, &oldTerm), 0);
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);

  gHandled = 0;
  {
    sdk::DeferTerminationSignals deferred;
    ::raise(SIGINT);
    ::raise(SIGHUP);
    EXPECT_EQ(gHandled, 0);
  }
  EXPECT_EQ(gHandled, 1);

  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountSignal);
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig));

  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
}

}  // namespace
