// Runs a child like testsupport::RunProcess and also reports its wall time
// and its peak resident memory (the child's own, or that of a descendant it
// waited for, whichever is larger).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace e2e {

struct MeasuredRun {
  testsupport::ProcessResult result;
  std::chrono::milliseconds took{0};
  long peakKiB = 0;
};

inline MeasuredRun RunMeasured(const std::string& path, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) {
  MeasuredRun m;
  const auto start = std::chrono::steady_clock::now();
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) || pipe(errPipe)) return m;
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    for (const auto& [k, v] : env) {
      if (v == "\x01unset") unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, 120000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? m.result.out : m.result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  rusage usage{};
  while (wait4(pid, &st, 0, &usage) < 0 && errno == EINTR) {
  }
  m.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  m.peakKiB = usage.ru_maxrss;
  m.result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return m;
}

// Every regular file below `dir` with its bytes, to see that nothing was
// changed, cut or left half-written. The development host's cache of the
// plug-in's metadata is left out: the host writes it on the first run.
inline std::map<std::string, std::string> FilesBelow(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().filename() == "plugin-metadata-cache.json") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[std::filesystem::relative(it->path(), dir).string()] = bytes.str();
  }
  return out;
}

// The names of the files that differ between two snapshots.
inline std::string ChangedFiles(const std::map<std::string, std::string>& a,
                                const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto other = b.find(name);
    if (other == b.end()) out += " removed:" + name;
    else if (other->second != bytes) out += " changed:" + name;
  }
  for (const auto& [name, bytes] : b) {
    if (a.count(name) == 0) out += " added:" + name;
  }
  return out;
}

}  // namespace e2e
