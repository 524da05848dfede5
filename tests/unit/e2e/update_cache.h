// The plug-in's update-check cache in a test's configuration home: the check
// asks the plug-in listing at most once every six hours, and a failed check
// is never cached, so tests that do not test the check seed a fresh answer.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace e2e {

// The plug-in's own configuration file below a configuration home.
inline std::filesystem::path PluginConfigPath(const std::string& configHome) {
  return std::filesystem::path(configHome) / "plugins" / "orbisel" / "config.json";
}

// `secondsAgo` before now as RFC 3339 UTC text.
inline std::string TimeAgo(long secondsAgo) {
  std::time_t t = std::time(nullptr) - secondsAgo;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

// Writes the plug-in configuration file with `values` merged over what it holds.
inline void WritePluginConfig(const std::string& configHome, const nlohmann::json& values) {
  auto path = PluginConfigPath(configHome);
  // Directories as the host makes them: for the owner only.
  for (const auto& dir : {std::filesystem::path(configHome), path.parent_path().parent_path(), path.parent_path()}) {
    if (std::filesystem::create_directory(dir))
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
  nlohmann::json doc = nlohmann::json::object();
  if (std::ifstream in(path); in) doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) doc = nlohmann::json::object();
  doc.update(values);
  std::ofstream(path) << doc.dump(2);
}

// Both channels know the plug-in's own version as the latest, checked now.
inline void SeedFreshUpdateCache(const std::string& configHome) {
  WritePluginConfig(configHome, {{"latest-prod-version", "0.5.2"},
                                 {"latest-prod-version-checked", TimeAgo(0)},
                                 {"latest-stage-version", "0.5.2"},
                                 {"latest-stage-version-checked", TimeAgo(0)}});
}

}  // namespace e2e
