// Hidden answers on a real console: a child process asks on a pseudo-terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sdk/terminal/ui.h"
#include "unit/terminal/test_support.h"

namespace {

using namespace std::chrono_literals;

// The parent plays the user on the master side, while a forked child asks for the password on the
// slave side.
class HiddenInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Buffered text would be copied into the child by fork and could come out on the console under
    // test when the child flushes.
    std::fflush(nullptr);
    std::cout.flush();
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    // The child needs a new session before it can take the slave as its controlling terminal. The
    // UI is created after the three descriptors are replaced, so it finds a console.
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      ::dup2(slave_, STDERR_FILENO);
      ::close(master_);
      auto ui = sdk::terminal::NewStdUI();
      auto got = ui->AskForPassword("Password");
      std::cout << "GOT:" << (got ? *got : "error " + got.error().message) << std::endl;
      ::_exit(0);
    }
  }

  void TearDown() override {
    // Once WaitForExit has collected the child, its process id may belong to another process and
    // must not be signalled.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  // Reads the child's console output until it holds the needle or time runs out.
  bool ReadUntil(const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (output_.find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      // The short poll timeout lets the loop look at the deadline again when the child stays
      // silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The parent keeps its own slave descriptor open, so the terminal mode can still be read after
  // the child has ended.
  bool EchoOn() {
    termios t{};
    ::tcgetattr(slave_, &t);
    return (t.c_lflag & ECHO) != 0;
  }

  // The prompt may be visible before echo is switched off. An answer written in between would be
  // echoed and fail the test.
  bool WaitForEchoOff() {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (EchoOn()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Exit status of the child, -1 when it did not end in time.
  int WaitForExit() {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // A child killed by an unhandled SIGINT gives 128 + 2 = 130, which cannot be confused with
        // a deliberate exit status of 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
  }

  // Set before the fork, so the child inherits it and "Password> " arrives without colour codes
  // inside.
  termtest::ScopedColors plain_{false};
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST_F(HiddenInputTest, AnswerIsNotEchoedAndEchoComesBack) {
  ASSERT_TRUE(ReadUntil("Password> ")) << output_;
  ASSERT_TRUE(WaitForEchoOff());
  ASSERT_EQ(::write(master_, "hunter2\n", 8), 8);
  ASSERT_TRUE(ReadUntil("GOT:hunter2")) << output_;
  // Only the text before "GOT:" counts, because the child prints the answer itself after that
  // marker.
  EXPECT_EQ(output_.substr(0, output_.find("GOT:")).find("hunter2"), std::string::npos) << output_;
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(EchoOn());
}

TEST_F(HiddenInputTest, InterruptRestoresTheConsoleAndExitsWithTwo) {
  ASSERT_TRUE(ReadUntil("Password> ")) << output_;
  ASSERT_TRUE(WaitForEchoOff());
  ::kill(pid_, SIGINT);
  EXPECT_EQ(WaitForExit(), 2);
  EXPECT_TRUE(EchoOn());
}

TEST_F(HiddenInputTest, TerminationRestoresTheConsoleAndExitsWithTwo) {
  ASSERT_TRUE(ReadUntil("Password> ")) << output_;
  ASSERT_TRUE(WaitForEchoOff());
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitForExit(), 2);
  EXPECT_TRUE(EchoOn());
}

}  // namespace
