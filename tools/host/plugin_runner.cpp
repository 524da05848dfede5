// zoltcloud catalog ... and zoltcloud __complete catalog ...: finds the
// plug-in, learns its namespaces from its metadata (cached per binary) and
// hands the command line over to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/common/error.h"
#include "sdk/env/env.h"
#include "tools/host/host.h"
#include "tools/host/plugins.h"

namespace host {

namespace {

constexpr const char* kRootNamespace = "catalog";
// The plug-in that is run may take its time: a first start after a boot.
constexpr std::chrono::milliseconds kMetadataTimeout{30000};

// Stands for the state of the plug-in binary in the cache; a difference in either field makes
// ReadCache reject the entry.
struct Stamp {
  long long mtimeNs = 0;
  long long size = 0;
};

Stamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    throw CommandError{"cannot use the plug-in " + path + ": " + std::strerror(errno)};
  }
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
    throw CommandError{"the plug-in " + path + " is not an executable file"};
  }
  // Joins seconds and nanoseconds into one number: 2 s and 5 ns become 2000000005.
  return {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<long long>(st.st_size)};
}

// The standard output of `plugin SendMetadata`; standard error passes
// through. A plug-in that does not answer in time is stopped.
std::string AskMetadata(const std::string& plugin) {
  HandShake answer = RunHandShake(plugin, kMetadataTimeout, false);
  switch (answer.outcome) {
    case HandShakeOutcome::kAnswered:
      return std::move(answer.text);
    case HandShakeOutcome::kNoStart:
      throw CommandError{"cannot start the plug-in " + plugin + ": " + answer.text};
    case HandShakeOutcome::kTimeout:
      throw CommandError{"the plug-in " + plugin + " did not answer SendMetadata in time"};
    case HandShakeOutcome::kFailed:
    case HandShakeOutcome::kTooLarge:
      break;
  }
  throw CommandError{"the plug-in " + plugin + " failed to answer SendMetadata"};
}

std::string CachePath() { return sdk::env::JoinPath(sdk::env::ConfigDir(), "plugin-metadata-cache.json"); }

// The cache is only an optimisation: a cache that cannot be read, or whose
// members are missing or of another kind, is ignored, and any trouble
// writing it falls back to asking the plug-in next time.
std::optional<nlohmann::json> ReadCache(const std::string& plugin, const Stamp& stamp) {
  std::ifstream in(CachePath());
  if (!in) return std::nullopt;
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto member = [&j](const char* key) -> const nlohmann::json* {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  const nlohmann::json* path = member("plugin");
  const nlohmann::json* mtime = member("mtime");
  const nlohmann::json* size = member("size");
  const nlohmann::json* metadata = member("metadata");
  if (!path || !path->is_string() || path->get<std::string>() != plugin) return std::nullopt;
  if (!mtime || !mtime->is_number_integer() || mtime->get<long long>() != stamp.mtimeNs) return std::nullopt;
  if (!size || !size->is_number_integer() || size->get<long long>() != stamp.size) return std::nullopt;
  if (!metadata || !CheckMetadata(*metadata)) return std::nullopt;
  return *metadata;
}

void WriteCache(const std::string& plugin, const Stamp& stamp, const nlohmann::json& metadata) {
  std::string dir = sdk::env::ConfigDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return;
  chmod(dir.c_str(), 0700);
  std::string path = CachePath();
  // The text goes to a name of this process's own and is then renamed over the cache. Another host
  // running at the same time sees the old file or the new one, not half of one.
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  nlohmann::json j = {{"plugin", plugin}, {"mtime", stamp.mtimeNs}, {"size", stamp.size}, {"metadata", metadata}};
  std::string text = j.dump(2);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

nlohmann::json Metadata(const std::string& plugin) {
  Stamp stamp = StampOf(plugin);
  if (auto cached = ReadCache(plugin, stamp)) return *cached;
  auto j = nlohmann::json::parse(AskMetadata(plugin), nullptr, false);
  if (!CheckMetadata(j)) throw CommandError{"the plug-in " + plugin + " sent no valid metadata"};
  WriteCache(plugin, stamp, j);
  return j;
}

// Namespace paths the plug-in declares ("catalog offering"), with each alias
// spelt out as a path of its own, mapped to the declared path.
std::map<std::string, std::string> Namespaces(const nlohmann::json& metadata) {
  std::map<std::string, std::string> out;
  out[kRootNamespace] = kRootNamespace;
  auto ns = metadata.find("Namespaces");
  if (ns == metadata.end() || !ns->is_array()) return out;
  for (const auto& n : *ns) {
    if (!n.is_object() || !n.contains("Name") || !n["Name"].is_string()) continue;
    std::string name = n["Name"].get<std::string>();
    out[name] = name;
    auto aliases = n.find("Aliases");
    if (aliases == n.end() || !aliases->is_array()) continue;
    // The parent is everything before the last space. For "catalog offering" with alias "o", the
    // key "catalog o" leads to "catalog offering"; a name without a space has an empty parent.
    std::string parent = name.substr(0, name.rfind(' ') == std::string::npos ? 0 : name.rfind(' '));
    for (const auto& a : *aliases) {
      if (!a.is_string() || a.get<std::string>().empty()) continue;
      out[(parent.empty() ? "" : parent + " ") + a.get<std::string>()] = name;
    }
  }
  return out;
}

// Consumes the leading words that name nested namespaces; `keepLast` leaves
// the last word alone (the word being completed).
std::string DeepestNamespace(const nlohmann::json& metadata, Args& words, bool keepLast) {
  auto known = Namespaces(metadata);
  std::string current = kRootNamespace;
  size_t used = 0;
  // The emptiness test keeps size() - 1 from wrapping round to a huge limit.
  size_t limit = keepLast && !words.empty() ? words.size() - 1 : words.size();
  while (used < limit) {
    auto it = known.find(current + " " + words[used]);
    if (it == known.end()) break;
    // Continues from the declared path, not from the alias typed, because deeper names are keyed
    // under declared parents. The first word that fits no namespace ends the walk and stays in
    // words.
    current = it->second;
    ++used;
  }
  words.erase(words.begin(), words.begin() + static_cast<long>(used));
  return current;
}

// The host's colour setting reaches the plug-in as ZOLTCLOUD_COLOR, unless the
// user's environment already chooses. A configuration the host cannot read
// passes nothing: the plug-in reports its own error about it.
void PassColorSetting() {
  if (sdk::env::IsSet("ZOLTCLOUD_COLOR") || sdk::env::IsSet("HALVANE_COLOR")) return;
  std::string color;
  try {
    color = OpenConfig()->ColorEnabled();
  } catch (const CommandError&) {
    return;
  } catch (const sdk::FatalError&) {
    return;
  }
  // An empty setting, as left by "config --color CLEAR", sets no variable.
  if (color == "true" || color == "false") setenv("ZOLTCLOUD_COLOR", color.c_str(), 1);
}

[[noreturn]] void ExecPlugin(const std::string& plugin, const std::string& ns, const Args& args) {
  PassColorSetting();
  setenv("ZOLTCLOUD_CLI", "zoltcloud", 1);
  setenv("ZOLTCLOUD_PLUGIN_NAMESPACE", ns.c_str(), 1);
  // The pointers borrow the strings of plugin and args, which stay alive up to execv; the closing
  // null marks the end of the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(plugin.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A successful execv discards whatever stdio still holds in its buffers.
  std::fflush(nullptr);
  execv(plugin.c_str(), argv.data());
  // Only a failed execv gets here, with errno still telling why.
  throw CommandError{"cannot start the plug-in " + plugin + ": " + std::strerror(errno)};
}

}  // namespace

std::string InstalledPluginPath(const std::string& name) {
  return sdk::env::JoinPath(sdk::env::PluginDir(name), name);
}

std::string PluginPath() {
  std::string p = sdk::env::Getenv("ORBISEL_PLUGIN");
  if (!p.empty()) return p;
  std::string installed = InstalledPluginPath(kCatalogPlugin);
  struct stat st {};
  if (lstat(installed.c_str(), &st) == 0) return installed;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw CommandError{"cannot find the plug-in: set ORBISEL_PLUGIN to the orbisel executable"};
  return (self.parent_path() / kCatalogPlugin).string();
}

void RenewMetadataCache() {
  unlink(CachePath().c_str());
  try {
    (void)Metadata(PluginPath());
  } catch (const CommandError&) {
    // Nothing that answers is run now: the next command says so.
  }
}

int Catalog(const Args& words) {
  std::string plugin = PluginPath();
  auto metadata = Metadata(plugin);
  Args rest = words;
  std::string ns = DeepestNamespace(metadata, rest, false);
  ExecPlugin(plugin, ns, rest);
}

int Complete(const Args& words) {
  std::string plugin = PluginPath();
  auto metadata = Metadata(plugin);
  Args rest = words;
  std::string ns = DeepestNamespace(metadata, rest, true);
  // The mode word goes in front of what is left, which still ends with the word being completed.
  rest.insert(rest.begin(), "SendCompletion");
  ExecPlugin(plugin, ns, rest);
}

}  // namespace host
