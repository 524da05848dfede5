// A child process that repeats a piece of work until a signal ends it, for
// the tests that interrupt a file replacement at a random moment.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace testsupport {

// How a child ended: the signal that ended it (0 when it exited), or the exit
// status; `timedOut` when it had to be killed because it would not end.
struct ChildEnd {
  int signal = 0;
  int exitStatus = -1;
  bool timedOut = false;
};

// Forks a child that runs `setup` once, then `work` over and over. Once the
// first round is done the parent waits `pause` and sends the `signals` one
// after the other, 30 ms apart, then waits up to ten seconds for the end.
// `aliveBetween` is set to whether the child was still running just before
// the last signal went out.
inline ChildEnd SignalDuringWork(const std::function<void()>& setup, const std::function<void()>& work,
                                 std::chrono::microseconds pause, const std::vector<int>& signals,
                                 bool* aliveBetween = nullptr) {
  int ready[2];
  if (::pipe(ready) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    setup();
    work();
    (void)!::write(ready[1], "r", 1);
    for (;;) work();
  }
  ::close(ready[1]);
  ChildEnd end;
  pollfd p{ready[0], POLLIN, 0};
  char c = 0;
  if (pid < 0 || ::poll(&p, 1, 10000) != 1 || ::read(ready[0], &c, 1) != 1) {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(ready[0]);
    end.timedOut = true;
    return end;
  }
  ::close(ready[0]);
  std::this_thread::sleep_for(pause);
  int status = 0;
  bool ended = false;
  for (std::size_t i = 0; i < signals.size() && !ended; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (i + 1 == signals.size() && aliveBetween != nullptr) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      *aliveBetween = !ended;
      if (ended) break;
    }
    ::kill(pid, signals[i]);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended && ::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      end.timedOut = true;
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
  return end;
}

}  // namespace testsupport
