// Command-line options of the emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/emulator/faults.h"

namespace emu {

// The account that the built-in API key signs in to, and a second account
// whose catalogs the first never sees.
inline constexpr const char* kDefaultAccount = "a1f5d0c2e3b4496887a6c5d4e3f2a1b0";
inline constexpr const char* kOtherAccount = "b7e6d5c4b3a2419080f7e6d5c4b3a2f1";
inline constexpr const char* kDefaultAPIKey = "emu-dev-apikey";
inline constexpr const char* kOtherAPIKey = "emu-other-apikey";

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string tlsCert;
  std::string tlsKey;
  bool tlsSelfSigned = false;
  std::string writeCert;
  int64_t tokenLifetime = 3600;
  int64_t refreshLifetime = 30 * 24 * 3600;
  std::set<std::string> denied;
  std::map<std::string, std::string> apiKeys;  // API key -> account
  std::string statePath;
  std::string logPath;
  bool verbose = false;
  bool logRequests = false;  // the log also shows queries and JSON bodies
  bool logConnections = false;  // the log also has a line per accepted connection
  int64_t latencyMs = 0;        // wait before each handshake and each answer
  int64_t requestTimeoutMs = 10000;  // a request must arrive whole this long after its first byte
  int64_t jobSeconds = 5;
  int jobPolls = 3;
  bool seed = true;
  bool replaceKinds = false;   // an update replaces the whole stored record with the body
  std::string categoriesPath;  // the category tree served instead of the built-in one
  std::size_t maxBody = 1 << 20;
  std::string versionAnswer = "full";  // "full", "no-kinds" or "no-versions"
  // Versions the plug-in repository's listing answers, in order.
  std::vector<std::string> pluginVersions = {"0.5.2"};
  bool pluginVersionsGiven = false;
  // A folder of published plug-in executables (VERSION/FILE) that the listing
  // and the downloads serve; empty: the listing answers pluginVersions.
  std::string pluginRepoPath;
  // A JSON file with an array of catalog objects added to the global catalog.
  std::string pandexObjectsPath;
  // Files answered as they stand to GETs of their path below this folder.
  std::string staticRoot;
  // --fault PREFIX=MODE rules, in the order given.
  std::vector<FaultRule> faults;
  bool help = false;

  bool TLS() const { return tlsSelfSigned || !tlsCert.empty(); }
};

// Parses the arguments after the program name; the error names the bad one.
std::expected<Options, std::string> ParseOptions(int argc, char** argv);

std::string HelpText();

}  // namespace emu
