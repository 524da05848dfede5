// A signed-in host whose emulator logs every request with its query and
// body, with helpers to read what was sent.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "lines.h"

namespace e2e {

const std::string kCatalogNotFoundText =
    "Could not find the catalog specified. Please make sure to input valid ID or name of the catalog. If the name "
    "has spaces in it, please provide the full name in quotes.";
const std::string kOfferingNotFoundText =
    "Could not find the offering specified. Please make sure to input valid ID or name of the offering. If the name "
    "has spaces in it, please provide the full name in quotes.";
const std::string kNotDraftText =
    "This command can only be used on draft versions. You can create a new draft version by running command";
const std::string kLocatorRequiredText =
    "The version-locator flag is required. Use the command";

class LoggedHost {
 public:
  explicit LoggedHost(std::vector<std::string> emulatorArgs = {}, const std::string& group = kGroup)
      : logPath_(logDir_.path() + "/requests.log"), host_(WithLog(std::move(emulatorArgs), logPath_), group) {}

  const Host& host() const { return host_; }
  const Host* operator->() const { return &host_; }

  // "METHOD /path" of every request the emulator served since the last Mark.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    for (auto& s : Log()) out.push_back(s.request);
    return out;
  }
  // Requests that change something (anything but GET and the sign-in).
  std::vector<std::string> Changes() const {
    std::vector<std::string> out;
    for (auto& r : Requests()) {
      if (!r.starts_with("GET ") && r.find("/identity/token") == std::string::npos) out.push_back(r);
    }
    return out;
  }
  // Forgets the requests logged so far.
  void Mark() {
    Settle();
    std::ifstream in(logPath_);
    mark_ = 0;
    for (std::string line; std::getline(in, line);) ++mark_;
  }

  // A logged request: "METHOD /path", its query and its JSON body (null when
  // it had none).
  struct Sent {
    std::string request;
    std::string query;
    JSON body;
  };
  // Every request logged since the last Mark.
  std::vector<Sent> Log() const {
    Settle();
    std::ifstream in(logPath_);
    std::vector<Sent> out;
    std::size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
      if (n < mark_) continue;
      // time address METHOD PATH STATUS SIZE, then (after tabs) query and body
      auto tab = line.find('\t');
      std::istringstream words(line.substr(0, tab));
      std::string time, addr, method, path;
      words >> time >> addr >> method >> path;
      Sent sent{method + " " + path, "", JSON()};
      if (tab != std::string::npos) {
        auto tab2 = line.find('\t', tab + 1);
        sent.query = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
        std::string body = tab2 == std::string::npos ? "" : line.substr(tab2 + 1);
        if (!body.empty()) sent.body = JSON::parse(body, nullptr, false);
      }
      out.push_back(std::move(sent));
    }
    return out;
  }
  // The last request that changed something since the last Mark.
  Sent LastChange() const {
    Sent last;
    for (auto& s : Log()) {
      if (!s.request.starts_with("GET ") && s.request.find("/identity/token") == std::string::npos) last = s;
    }
    return last;
  }

  // zoltcloud catalog ARGS... after a Mark.
  ProcessResult Catalog(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    Mark();
    return host_.Catalog(std::move(args), std::move(extra));
  }
  emutest::Session Session() const { return emutest::Session(host_.Emulator()); }

 private:
  // The emulator logs a request just after answering it.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
  static std::vector<std::string> WithLog(std::vector<std::string> args, const std::string& path) {
    args.insert(args.begin(), {"--log", path, "--log-requests"});
    return args;
  }

  testsupport::TempDir logDir_;
  std::string logPath_;
  Host host_;
  std::size_t mark_ = 0;
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::vector<std::string> OutLines(const std::string& text) { return testsupport::TrimmedLines(text); }

}  // namespace e2e
