// A development host over an emulator that logs every request, with a direct
// session to the emulator for reading and arranging its state, for the tests
// of the publication and category commands.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace e2e {

// One line of the emulator's request log.
struct LoggedRequest {
  std::string method;
  std::string path;
  int status = 0;
  std::string body;  // with --log-requests: the request body, line breaks as blanks
};

class ObservedHost {
 public:
  explicit ObservedHost(std::vector<std::string> emulatorArgs = {})
      : logPath_(logDir_.path() + "/requests.log"), host_(WithLog(std::move(emulatorArgs), logPath_)) {}

  Host& host() { return host_; }
  ProcessResult Catalog(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    return host_.Catalog(std::move(args), std::move(extra));
  }
  // A session of its own straight to the emulator.
  emutest::Session& Direct() {
    if (!session_) session_ = std::make_unique<emutest::Session>(host_.Emulator());
    return *session_;
  }

  // Requests logged since the last Mark (or since the start). The emulator
  // writes a line once it has answered, so a request of its own whose line
  // has appeared shows that the lines of earlier answers are written too.
  std::vector<LoggedRequest> Since() {
    const std::string sentinel = "/api/v1/log-sentinel-" + std::to_string(++sentinels_);
    Direct().Get(sentinel);
    std::vector<LoggedRequest> out;
    for (int attempt = 0; attempt < 200; ++attempt) {
      out.clear();
      bool seen = false;
      for (auto& l : ReadLog()) {
        if (l.path == sentinel) seen = true;
        if (l.path.starts_with("/api/v1/log-sentinel-")) continue;
        out.push_back(l);
      }
      if (seen) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
  // Starts a new window once every earlier answer is in the log.
  void Mark() {
    Since();
    mark_ = Lines();
  }
  // Requests since the mark that change something on the service (token
  // requests aside).
  std::vector<LoggedRequest> ChangesSince() {
    std::vector<LoggedRequest> out;
    for (auto& l : Since()) {
      if (l.method != "GET" && !l.path.starts_with("/identity")) out.push_back(l);
    }
    return out;
  }
  // "METHOD path" of every request since the mark.
  std::string Describe() {
    std::string out;
    for (auto& l : Since()) out += l.method + " " + l.path + " " + std::to_string(l.status) + "\n";
    return out;
  }

 private:
  std::size_t Lines() const {
    std::ifstream in(logPath_);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::vector<LoggedRequest> ReadLog() const {
    std::vector<LoggedRequest> out;
    std::ifstream in(logPath_);
    std::string line;
    for (std::size_t n = 0; std::getline(in, line); ++n) {
      if (n < mark_) continue;
      // time address METHOD path status size, then with --log-requests a tab,
      // the query, a tab and the body
      const std::size_t tab = line.find('\t');
      std::istringstream fields(line.substr(0, tab));
      std::string time, addr;
      LoggedRequest l;
      fields >> time >> addr >> l.method >> l.path >> l.status;
      if (tab != std::string::npos) {
        const std::size_t second = line.find('\t', tab + 1);
        if (second != std::string::npos) l.body = line.substr(second + 1);
      }
      out.push_back(l);
    }
    return out;
  }

  static std::vector<std::string> WithLog(std::vector<std::string> args, const std::string& path) {
    args.push_back("--log");
    args.push_back(path);
    return args;
  }

  testsupport::TempDir logDir_;
  std::string logPath_;
  Host host_;
  std::unique_ptr<emutest::Session> session_;
  std::size_t mark_ = 0;
  int sentinels_ = 0;
};

// The lines of a text.
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace e2e
