// Environment settings of the host CLI and the paths of its configuration files.
#pragma once

#include <string>
#include <vector>

#include "sdk/common/error.h"

namespace sdk::env {

// A setting: environment variable names in lookup order.
struct Env {
  std::vector<std::string> names;
  // The value of the first variable that is set to a non-empty text.
  std::string Get() const;
  // Sets every variable of the list to the value.
  Status Set(const std::string& value) const;
};

extern const Env TRACE;
extern const Env COLOR;
extern const Env VERSION_CHECK;
extern const Env ANALYTICS;
extern const Env HTTP_TIMEOUT;
extern const Env API_KEY;
extern const Env HOME;
extern const Env CONFIG_HOME;
extern const Env CLI;
extern const Env PLUGIN_NAMESPACE;

// Value of one variable; empty when unset.
std::string Getenv(const char* name);
// Whether a variable is set at all (even to the empty text).
bool IsSet(const char* name);

// Joins and cleans paths the platform's usual way.
std::string JoinPath(const std::string& a, const std::string& b);
std::string CleanPath(const std::string& p);

std::string UserHomeDir();
std::string ConfigDir();
std::string ConfigFilePath();
std::string PluginRepoDir();
std::string PluginDir(const std::string& pluginName);
std::string CFHome();
std::string CFConfigDir();
std::string CFConfigFilePath();

}  // namespace sdk::env
