// Runs a child like testsupport::RunProcess and also reports its wall time
// and its peak resident memory (the child's own, or that of a descendant it
// waited for, whichever is larger).
#pragma once

#include <sys/resource.h>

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
  rusage usage{};
  m.result = testsupport::RunProcess(path, args, env, {}, &usage);
  m.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  m.peakKiB = usage.ru_maxrss;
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
