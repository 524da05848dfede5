// Helpers of the filter, search and update-check tests: the emulator's
// request log, output lines and files in a test directory.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lines.h"

namespace e2e {

using testsupport::TrimmedLines;

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The emulator's request log ("--log FILE"): "METHOD PATH" of every request
// since the last Mark.
class RequestLog {
 public:
  explicit RequestLog(std::string path) : path_(std::move(path)) {}
  // The emulator arguments that write this log.
  std::vector<std::string> Args() const { return {"--log", path_}; }
  void Mark() { seen_ = Lines().size(); }
  std::vector<std::string> Since() const {
    auto all = Lines();
    std::vector<std::string> out;
    for (std::size_t i = seen_; i < all.size(); ++i) {
      // "<time> <addr> METHOD PATH STATUS SIZE"
      std::istringstream fields(all[i]);
      std::string time, addr, method, path;
      fields >> time >> addr >> method >> path;
      out.push_back(method + " " + path);
    }
    return out;
  }
  // Since(), once its last request is `want` or five seconds have passed:
  // the emulator writes a request's line after it has answered, so the
  // line of the last answer a command got may come a moment after the
  // command has ended.
  std::vector<std::string> Await(const std::string& want) const {
    for (int attempt = 0; attempt < 500; ++attempt) {
      auto since = Since();
      if (!since.empty() && since.back() == want) return since;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Since();
  }
  // Requests since the last Mark that change something.
  std::vector<std::string> Changes() const {
    auto all = Since();
    std::vector<std::string> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [](const std::string& r) { return !r.starts_with("GET "); });
    return out;
  }

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::istringstream in(ReadText(path_));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }
  std::string path_;
  std::size_t seen_ = 0;
};

}  // namespace e2e
