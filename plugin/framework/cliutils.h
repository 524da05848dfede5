// Helpers shared by every command action: the runner view of the parser's
// application, flag reads, usage errors, JSON output and configuration lookups.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/cli/app.h"
#include "plugin/framework/behavior.h"
#include "sdk/common/error.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace kt::cliutils {

// Error kind of usage errors: the run prints the command's help after them.
inline constexpr const char* kUsageErrorKind = "usage";

// The parser's application seen as the runner: what it hands to the actions
// and a run.
class AppRunner {
 public:
  explicit AppRunner(cli::App& app) : app_(&app) {}

  // The terminal UI of the run; none is fatal.
  std::shared_ptr<sdk::terminal::UI> GetUI() const;
  // The plugin context of the run; none is fatal.
  sdk::plugin::PluginContext& GetPluginContext() const;
  // The level set with OverrideBehavior, else the effective level of the
  // process.
  behavior::CommandBehavior GetBehavior() const;
  void OverrideBehavior(behavior::CommandBehavior level);
  // Runs the application with the argument list (the first one stands where
  // a program name stands).
  sdk::Status Run(const std::vector<std::string>& args);

 private:
  cli::App* app_;
};

// The runner of the application a command runs in.
AppRunner Runner(const cli::Context& context);

// The default of a required read: no default, a missing value is a usage error.
inline const std::optional<std::string> failIfAbsent = std::nullopt;

// The flag's value without surrounding white space; when the flag is empty,
// the default (unchanged), or without one a usage error "The --<flag> is
// required: <description>.".
sdk::Result<std::string> GetRequiredFlagString(const cli::Context& context, const std::string& flagName,
                                               const std::string& description,
                                               const std::optional<std::string>& defaultValue);

// Like GetRequiredFlagString with the default text (none when empty); below
// behaviour level 1.0 the positional argument at `position`, when there is
// one, stands in for a missing flag.
sdk::Result<std::string> GetFlagOrArg(const cli::Context& context, const std::vector<std::string>& args,
                                      const std::string& flagName, const std::string& description, int position,
                                      const std::string& defaultText);

// A usage error: "Incorrect Usage." and the message; its usage action shows
// the help of the context's command.
sdk::Error IncorrectUsageError(const cli::Context& context, const std::string& message);

// The pieces of a comma-separated text, each kept as it is (no trimming);
// an empty text is one empty piece.
std::vector<std::string> SplitOnCommas(const std::string& text);

// Writes the value as JSON (four-blank indentation, <, > and & escaped, no
// final line break) to the UI's writer.
void WriteJSON(const cli::Context& context, const nlohmann::ordered_json& value);

// The same output written by `write` as it goes (a record written straight
// to the stream, without a document or the whole text in memory).
void WriteJSONStream(const cli::Context& context, const std::function<void(std::ostream&, int indent)>& write);

// WriteJSON of a record's JSON form, written straight from the record.
template <class T>
void WriteRecordJSON(const cli::Context& context, const T& record) {
  WriteJSONStream(context, [&record](std::ostream& out, int indent) { EncodeJSONTo(out, record, indent); });
}

// False for the staging API endpoint and the test cloud; true otherwise.
bool IsProd(sdk::plugin::PluginContext& context);

// "api-kt-endpoint" -> "KT_API_KT_ENDPOINT".
std::string ConfigToEnvVar(const std::string& key);

// From behaviour level 1.0 on the environment variable of the key wins when it
// is set (even empty); otherwise the plug-in configuration value as text, or
// the default when there is none.
std::string GetConfigWithDefault(const std::string& key, const std::string& defaultValue,
                                 sdk::plugin::PluginConfig& config);

// HALVANE_KT_TIMEOUT in seconds; 30 when unset or not an integer.
int64_t GetResourceTimeout();

}  // namespace kt::cliutils
