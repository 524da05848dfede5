// A signed-in development host against a private emulator: every test gets
// its own configuration home and its own emulator (HTTPS, self-signed
// certificate trusted through SSL_CERT_FILE), so tests never share state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"
#include "unit/e2e/update_cache.h"
#include "unit/emulator/emulator_fixture.h"

namespace e2e {

using testsupport::ProcessResult;
using JSON = nlohmann::json;

inline constexpr const char* kGroup = "5a3c1e0f2b4d4f6a8c0e1f3a5b7c9d1e";

// The error of a catalog name or ID that matches no catalog.
inline const std::string kCatalogNotFound =
    "Could not find the catalog specified. Please make sure to input valid ID or name of the catalog. If the name "
    "has spaces in it, please provide the full name in quotes.";

// "https://127.0.0.1:PORT" -> "https://localhost:PORT": an endpoint host
// without a dot is used as the service address unchanged, and the emulator's
// certificate names localhost.
inline std::string LocalhostURL(const std::string& url) {
  auto pos = url.find("127.0.0.1");
  if (pos == std::string::npos) return url;
  return url.substr(0, pos) + "localhost" + url.substr(pos + 9);
}

class Host {
 public:
  // Starts an emulator with `emulatorArgs` and signs in; `group` targets a
  // resource group unless empty.
  explicit Host(std::vector<std::string> emulatorArgs = {}, const std::string& group = kGroup)
      : emu_(std::move(emulatorArgs), /*https=*/true), endpoint_(LocalhostURL(emu_.URL())) {
    configHome_ = (std::filesystem::path(dir_.path()) / "config").string();
    SeedFreshUpdateCache(configHome_);
    auto r = Zolt({"login", "-a", endpoint_, "--apikey", emutest::kAPIKey});
    if (r.status != 0) throw std::runtime_error("login failed: " + r.out + r.err);
    if (!group.empty()) {
      r = Zolt({"target", "-g", group});
      if (r.status != 0) throw std::runtime_error("target failed: " + r.out + r.err);
    }
  }

  // The environment of every child: colour off unless a test says otherwise,
  // no trace, nothing inherited that would point elsewhere.
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env = {
        {"ZOLTCLOUD_CONFIG_HOME", configHome_},
        {"SSL_CERT_FILE", emu_.CertPath()},
        {"ORBISEL_PLUGIN", ORBISEL_BINARY},
        {"ZOLTCLOUD_COLOR", "false"},
        {"HOME", dir_.path()},
    };
    for (const char* name : {"ZOLTCLOUD_TRACE", "HALVANE_TRACE", "HALVANE_COLOR", "KANTILE_ENDPOINT",
                             "PANDEX_ENDPOINT", "RESOURCE_CATALOG_ENDPOINT", "SSL_CERT_DIR", "HTTPS_PROXY",
                             "https_proxy", "HTTP_PROXY", "http_proxy", "ZOLTCLOUD_API_KEY", "LANG", "LC_ALL",
                             "LC_MESSAGES", "LANGUAGE"}) {
      env[name] = "\x01unset";
    }
    return env;
  }

  ProcessResult Zolt(const std::vector<std::string>& args, std::map<std::string, std::string> extra = {}) const {
    auto env = Env();
    for (auto& [k, v] : extra) env[k] = v;
    return testsupport::RunProcess(ZOLTCLOUD_BINARY, args, env);
  }

  // zoltcloud catalog ARGS...
  ProcessResult Catalog(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) const {
    args.insert(args.begin(), "catalog");
    return Zolt(args, std::move(extra));
  }

  JSON ConfigFile() const {
    std::ifstream in(std::filesystem::path(configHome_) / "config.json");
    return JSON::parse(in, nullptr, false);
  }

  const std::string& Endpoint() const { return endpoint_; }
  const std::string& ConfigHome() const { return configHome_; }
  const emutest::Emulator& Emulator() const { return emu_; }
  std::string TempPath(const std::string& name) const { return dir_.path() + "/" + name; }

 private:
  testsupport::TempDir dir_;
  emutest::Emulator emu_;
  std::string endpoint_;
  std::string configHome_;
};

// The labels of a catalog list in JSON mode.
inline std::vector<std::string> Labels(const std::string& jsonText) {
  std::vector<std::string> out;
  auto j = JSON::parse(jsonText, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& c : j) out.push_back(c.value("label", ""));
  return out;
}

inline std::string Describe(const ProcessResult& r) {
  return "status " + std::to_string(r.status) + "\n--- stdout\n" + r.out + "\n--- stderr\n" + r.err;
}

}  // namespace e2e
