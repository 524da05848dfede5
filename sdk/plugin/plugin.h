// The generic plug-in entry: metadata records and the hand-shake with the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/plugin/plugin_context.h"

namespace sdk::plugin {

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;
  // "%d.%d.%d"
  std::string String() const;
};

struct Namespace {
  std::string ParentName;
  std::string Name;
  std::optional<std::vector<std::string>> Aliases;  // absent: null
  std::string Description;
  std::string Stage;
};

struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::optional<std::vector<std::string>> Aliases;
  std::string Description;
  std::string Usage;
  std::optional<std::vector<Flag>> Flags;
  bool Hidden = false;
  std::string Stage;
};

struct PluginMetadata {
  std::string Name;
  std::optional<std::vector<std::string>> Aliases;
  VersionType Version;
  VersionType MinCliVersion;
  std::optional<std::vector<Namespace>> Namespaces;
  std::optional<std::vector<Command>> Commands;
  VersionType SDKVersion;
  bool DelegateBashCompletion = false;
};

// The SDK's own version, filled into the hand-shake.
inline constexpr VersionType kSDKVersion{0, 3, 0};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // The metadata's Name, which a command run needs for its context. By
  // default taken from GetMetadata; a plug-in may give it with the same
  // set-up but without converting its whole command tree.
  virtual std::string MetadataName() { return GetMetadata().Name; }
  // Runs one command line; returns the process exit status.
  virtual int Run(PluginContext& context, const std::vector<std::string>& args) = 0;
  // The context the plug-in made for itself while answering GetMetadata, if
  // it kept one: a command run goes on with it, so that the configuration
  // files are read once per process. None: the run makes its own.
  virtual std::unique_ptr<PluginContext> TakeContext() { return nullptr; }
};

// Compact JSON of the record: members in declaration order, absent lists null,
// <, > and & escaped as \u003c, \u003e, \u0026, no final line break.
std::string EncodeMetadata(const PluginMetadata& meta);
// The debug form: {Name:orbisel Aliases:[] Version:{Major:0 Minor:5 Build:2} ...}
std::string DebugMetadata(const PluginMetadata& meta);

// The hand-shake or a command run. Returns the process exit status.
int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

}  // namespace sdk::plugin
