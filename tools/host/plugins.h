// The plug-ins of the development host: where they are installed, the
// hand-shake that tells what an executable is, and the metadata cache of the
// plug-in that `zoltcloud catalog` runs.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace host {

// The plug-in that `zoltcloud catalog` runs, and the name under which its
// repository publishes it (the listing /hv/list/kantile).
inline constexpr const char* kCatalogPlugin = "orbisel";
inline constexpr const char* kCatalogPluginRepoName = "kantile";

// How long an executable that is not yet trusted (one to install, one
// installed) may take to answer its hand-shake.
inline constexpr std::chrono::milliseconds kCandidateHandShakeTimeout{5000};

using Release = std::array<int64_t, 3>;

// "1.2.3".
std::string ReleaseText(const Release& r);

// What a hand-shake announced, checked: a plug-in name that is safe as a file
// name, a version of three non-negative numbers, a list of commands.
struct PluginInfo {
  std::string name;
  Release version{};
  nlohmann::json metadata;
};

// Checks the metadata record a plug-in answered; the error says what is wrong.
std::expected<PluginInfo, std::string> CheckMetadata(const nlohmann::json& metadata);

// A plug-in name that may name a folder and a file: a letter or digit, then
// letters, digits, ".", "_" or "-"; at most 64 characters.
bool ValidPluginName(const std::string& name);

// How the hand-shake of an executable went.
enum class HandShakeOutcome {
  kAnswered,  // ended with status 0; `text` holds its standard output
  kNoStart,   // could not be started (`text`: why)
  kTimeout,   // no end within the time allowed; stopped
  kFailed,    // ended with another status, or by a signal (`text`: which)
  kTooLarge,  // wrote more than any metadata holds; stopped
};
struct HandShake {
  HandShakeOutcome outcome = HandShakeOutcome::kNoStart;
  std::string text;
};

// Runs `path SendMetadata` with standard input from /dev/null; a process
// that has not ended within `timeout` is stopped. The standard error of a
// trusted plug-in passes through; an untrusted executable gets none, and runs
// in a process group of its own that is stopped with it, whatever it started.
HandShake RunHandShake(const std::string& path, std::chrono::milliseconds timeout, bool untrusted);

// Runs the hand-shake of an executable that is not yet trusted and checks its
// answer; the error is a sentence about `shownPath` ("... is not a plug-in:
// ...").
std::expected<PluginInfo, std::string> AskPlugin(const std::string& path, const std::string& shownPath);

// PluginDir(name)/name: where an installed plug-in's executable lives.
std::string InstalledPluginPath(const std::string& name);

// The executable that `zoltcloud catalog` runs: $ORBISEL_PLUGIN when set,
// else the installed plug-in when there is one, else the orbisel executable
// beside this program.
std::string PluginPath();

// After a plug-in was installed, updated or uninstalled: the metadata cache
// is dropped and made again for the plug-in that is run now (when it answers).
void RenewMetadataCache();

}  // namespace host
