// The plug-in object handed to the generic entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin/plugin.h"
#include "sdk/terminal/ui.h"

namespace kt {

// Registered name, version and host requirements of this plug-in.
inline constexpr const char* kPluginName = "orbisel";
inline constexpr const char* kPluginVersion = "0.5.2";
inline constexpr sdk::plugin::VersionType kMinCliVersion{0, 5, 2};

// The version text this process announces: kPluginVersion unless main set
// another (a build of the same code under another release number).
const std::string& PluginVersion();
void SetPluginVersion(std::string version);

// The plug-in version as numbers; a version text that is not a semantic
// version is fatal: "plugin version '%s' is not a valid semver".
sdk::plugin::VersionType mustGetVersion();
sdk::plugin::VersionType mustGetVersion(const std::string& versionText);

// The executable's file name (last element of the program path), used by the
// parser's help to name commands. Set once by main.
void SetProgramPath(const std::string& path);
const std::string& ProgramName();

class KtPlugin : public sdk::plugin::Plugin {
 public:
  KtPlugin() = default;
  explicit KtPlugin(std::shared_ptr<sdk::terminal::UI> ui) : ui_(std::move(ui)) {}

  sdk::plugin::PluginMetadata GetMetadata() override;
  // The set-up of GetMetadata (init with no context) and the plug-in's name,
  // without the conversion of the command tree that only the hand-shake uses.
  std::string MetadataName() override;
  // Guards the run: top-level handler for fatal errors, tracing, then run.
  int Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // Per-process set-up shared by GetMetadata and run: installs the plug-in's
  // translation function for the context (English without one), re-makes the
  // shared flags and labels, sets the behaviour level, writes the first trace line.
  void init(sdk::plugin::PluginContext* context);

  // The context made by GetMetadata, for the run that follows.
  std::unique_ptr<sdk::plugin::PluginContext> TakeContext() override { return std::move(metadataContext_); }

  // Tells the user when a newer release of the plug-in is published.
  void CheckPluginVersion(sdk::plugin::PluginContext& context, sdk::terminal::UI& ui);

 private:
  int run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args);

  std::shared_ptr<sdk::terminal::UI> ui_;
  // Made by init without a context; kept until the run takes it.
  std::unique_ptr<sdk::plugin::PluginContext> metadataContext_;
};

}  // namespace kt
