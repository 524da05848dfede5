/*
 * Looks up settings under lists of variable names and derives the configuration paths from them.
 * The file and plug-in paths all build on ConfigDir, which takes an explicit directory or else
 * picks a folder under the home directory. Nothing is cached, so a changed variable or a newly
 * made directory counts from the next call.
 */
#include "sdk/env/env.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sdk::env {

namespace {
// The order matters: Get prefers the ZOLTCLOUD_ variable when both hold text.
Env Both(const std::string& suffix) { return Env{{"ZOLTCLOUD_" + suffix, "HALVANE_" + suffix}}; }

bool DirExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeDir() {
  // This is the setting with the two prefixed names; the plain HOME variable is read only by
  // UserHomeDir.
  std::string h = HOME.Get();
  return h.empty() ? UserHomeDir() : h;
}
}  // namespace

const Env TRACE = Both("TRACE");
const Env COLOR = Both("COLOR");
const Env VERSION_CHECK = Both("VERSION_CHECK");
const Env ANALYTICS = Both("ANALYTICS");
const Env HTTP_TIMEOUT = Both("HTTP_TIMEOUT");
const Env API_KEY = Both("API_KEY");
const Env HOME = Both("HOME");
const Env CONFIG_HOME = Env{{"ZOLTCLOUD_CONFIG_HOME"}};
const Env CLI = Both("CLI");
const Env PLUGIN_NAMESPACE = Both("PLUGIN_NAMESPACE");

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsSet(const char* name) { return std::getenv(name) != nullptr; }

std::string Env::Get() const {
  for (const auto& n : names) {
    std::string v = Getenv(n.c_str());
    if (!v.empty()) return v;
  }
  return {};
}

Status Env::Set(const std::string& value) const {
  for (const auto& n : names) {
    // Stops at the first failure, leaving the names before it already changed.
    if (::setenv(n.c_str(), value.c_str(), 1) != 0)
      return Fail("setenv " + n + ": " + std::strerror(errno));
  }
  return {};
}

// Works on the text alone, without looking at the file system: "/a/./b/../c/" becomes "/a/c". A
// ".." that would climb above the root is dropped, while a relative path keeps it, so "/../a"
// gives "/a" but "../a" stays.
std::string CleanPath(const std::string& p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string> parts;
  std::size_t i = 0;
  // At i equal to the size the element is empty and skipped; j + 1 then ends the loop.
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string elem = p.substr(i, j - i);
    if (elem.empty() || elem == ".") {
      // skip
    } else if (elem == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back("..");
      }
    } else {
      parts.push_back(elem);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += "/";
    out += parts[k];
  }
  if (out.empty()) return rooted ? "/" : ".";
  return out;
}

// An empty part is left out instead of joined, so an empty a with "b" gives "b", not "/b".
std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b.empty() ? std::string() : CleanPath(b);
  if (b.empty()) return CleanPath(a);
  return CleanPath(a + "/" + b);
}

std::string UserHomeDir() {
  std::string h = Getenv("HOME");
  if (!h.empty()) return h;
  // The password database is the fallback when HOME is unset or empty.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string ConfigDir() {
  std::string c = CONFIG_HOME.Get();
  if (!c.empty()) return c;
  std::string home = HomeDir();
  std::string fresh = JoinPath(home, ".zoltcloud");
  // The newer folder is used only if it already exists; otherwise the path is .halvane, whether or
  // not that exists.
  if (DirExists(fresh)) return fresh;
  return JoinPath(home, ".halvane");
}

std::string ConfigFilePath() { return JoinPath(ConfigDir(), "config.json"); }
std::string PluginRepoDir() { return JoinPath(ConfigDir(), "plugins"); }
std::string PluginDir(const std::string& pluginName) { return JoinPath(PluginRepoDir(), pluginName); }
std::string CFHome() { return ConfigDir(); }
std::string CFConfigDir() { return JoinPath(CFHome(), ".cf"); }
std::string CFConfigFilePath() { return JoinPath(CFConfigDir(), "config.json"); }

}  // namespace sdk::env
