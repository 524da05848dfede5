#include "sdk/common/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs `child` in a forked process with its standard output on a pipe;
// returns what it wrote and its exit status.
std::pair<std::string, int> Forked(void (*child)()) {
  int fds[2];
  if (pipe(fds) != 0) return {"", -1};
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    child();
    _exit(99);  // not reached
  }
  close(fds[1]);
  std::string out;
  char buf[65536];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Finish, EverythingWrittenIsOutBeforeTheProcessEndsWithTheStatus) {
  auto [out, status] = Forked([] {
    // Buffered in three places: the C++ stream (no line end, no flush), C stdio
    // and a second C++ stream write far beyond any buffer size.
    std::cout << "first";
    std::printf("|second|");
    std::cout << std::string(200000, 'x') << "last";
    sdk::process::Finish(3);
  });
  EXPECT_EQ(status, 3);
  ASSERT_EQ(out.size(), 5 + 8 + 200000 + 4);
  EXPECT_EQ(out.substr(0, 13), "first|second|");
  EXPECT_EQ(out.substr(out.size() - 4), "last");
}

}  // namespace
