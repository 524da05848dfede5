#include "plugin/framework/cliutils.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <charconv>
#include <ostream>

#include "deploy_settings.h"
#include "plugin/i18n/i18n.h"
#include "sdk/common/json_text.h"
#include "sdk/common/split.h"
#include "sdk/env/env.h"
#include "sdk/trace/trace.h"

namespace kt::cliutils {

namespace {

bool IsSpace(utf8proc_int32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// White space removed at both ends (Unicode white space included).
std::string TrimSpace(const std::string& s) {
  // Begin is set once, at the first character that is not white space, and end moves past each
  // later one, so inner blanks survive. For "  a b " begin is 2 and end is 5, which gives "a b".
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto n = static_cast<utf8proc_ssize_t>(s.size());
  utf8proc_ssize_t begin = 0, end = 0, i = 0;
  bool seen = false;
  while (i < n) {
    utf8proc_int32_t c;
    utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &c);
    // A failed decode returns a negative length, which would move the index backwards; counting it
    // as one byte keeps the loop advancing and the byte in the result.
    if (len <= 0) {  // an invalid byte is no white space
      c = -1;
      len = 1;
    }
    if (!IsSpace(c)) {
      if (!seen) begin = i;
      seen = true;
      end = i + len;
    }
    i += len;
  }
  return seen ? s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)) : std::string();
}

}  // namespace

std::shared_ptr<sdk::terminal::UI> AppRunner::GetUI() const {
  if (!app_->services->ui) throw sdk::FatalError("runner metadata \"ui\" holds no terminal UI");
  return app_->services->ui;
}

sdk::plugin::PluginContext& AppRunner::GetPluginContext() const {
  if (app_->services->pluginContext == nullptr)
    throw sdk::FatalError("runner metadata \"pluginContext\" holds no plugin context");
  return *app_->services->pluginContext;
}

behavior::CommandBehavior AppRunner::GetBehavior() const {
  const std::string& level = app_->services->behavior;
  return level.empty() ? behavior::PluginCommandBehavior() : behavior::New(level);
}

void AppRunner::OverrideBehavior(behavior::CommandBehavior level) {
  app_->services->behavior = behavior::String(level);
}

sdk::Status AppRunner::Run(const std::vector<std::string>& args) { return app_->Run(app_->programPath(), args); }

AppRunner Runner(const cli::Context& context) { return AppRunner(context.app()); }

std::vector<std::string> SplitOnCommas(const std::string& text) {
  const auto pieces = sdk::SplitAt(text, ',');
  return {pieces.begin(), pieces.end()};
}

sdk::Error IncorrectUsageError(const cli::Context& context, const std::string& message) {
  std::string text = i18n::T("Incorrect Usage.");
  // Only the prefix is translated here, so callers pass a message that is already translated.
  if (!message.empty()) text += " " + message;
  sdk::Error err(std::move(text), kUsageErrorKind);
  err.usage = cli::CommandHelpAction(context);
  return err;
}

sdk::Result<std::string> GetRequiredFlagString(const cli::Context& context, const std::string& flagName,
                                               const std::string& description,
                                               const std::optional<std::string>& defaultValue) {
  if (std::string value = context.Value(flagName); !value.empty()) return TrimSpace(value);
  if (defaultValue) return *defaultValue;
  return sdk::Fail(IncorrectUsageError(context, i18n::T("The --{{.FlagName}} is required: {{.Description}}.",
                                                        {{"FlagName", flagName}, {"Description", description}})));
}

sdk::Result<std::string> GetFlagOrArg(const cli::Context& context, const std::vector<std::string>& args,
                                      const std::string& flagName, const std::string& description, int position,
                                      const std::string& defaultText) {
  std::optional<std::string> def = defaultText.empty() ? failIfAbsent : std::optional<std::string>(defaultText);
  // The positional argument takes the place of the default, so a filled flag still wins. With an
  // empty flag, arguments "a" and "b" and position 1, the result is "b". A negative position turns
  // this off.
  if (Runner(context).GetBehavior() < behavior::CommandBehavior::Level1_0 && position >= 0 &&
      static_cast<std::size_t>(position) < args.size())
    def = args[static_cast<std::size_t>(position)];
  return GetRequiredFlagString(context, flagName, description, def);
}

namespace {

constexpr int kJSONIndent = 4;

void TraceEncodingFailure(const std::exception& e) {
  sdk::trace::Logger().Println(fmt::format("Unable to unmarshal JSON response:\n {}", e.what()));
}

}  // namespace

void WriteJSON(const cli::Context& context, const nlohmann::ordered_json& value) {
  auto ui = Runner(context).GetUI();
  std::string bytes;
  try {
    bytes = sdk::json::Dump(value, kJSONIndent);
  } catch (const std::exception& e) {
    TraceEncodingFailure(e);
  }
  std::ostream& out = ui->Writer();
  out << bytes;
  out.flush();
  if (!out) throw sdk::FatalError("unable to write the JSON output");
}

void WriteJSONStream(const cli::Context& context, const std::function<void(std::ostream&, int indent)>& write) {
  auto ui = Runner(context).GetUI();
  std::ostream& out = ui->Writer();
  try {
    write(out, kJSONIndent);
  } catch (const std::exception& e) {
    TraceEncodingFailure(e);
  }
  out.flush();
  if (!out) throw sdk::FatalError("unable to write the JSON output");
}

bool IsProd(sdk::plugin::PluginContext& context) {
  std::string endpoint = context.APIEndpoint();
  return endpoint.find(deploy::kStagingAPIHost) == std::string::npos &&
         endpoint.find(deploy::kTestCloudDomain) == std::string::npos;
}

std::string ConfigToEnvVar(const std::string& key) {
  std::string out = "KT_";
  for (char c : key) {
    // Only ASCII letters and the hyphen change; other characters pass through, so "a.b" becomes
    // "KT_A.B".
    if (c == '-') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out;
}

std::string GetConfigWithDefault(const std::string& key, const std::string& defaultValue,
                                 sdk::plugin::PluginConfig& config) {
  std::string envName = ConfigToEnvVar(key);
  // This asks for the process level, so a level stored with OverrideBehavior has no effect here.
  if (behavior::PluginCommandBehavior() >= behavior::CommandBehavior::Level1_0 && sdk::env::IsSet(envName.c_str()))
    return sdk::env::Getenv(envName.c_str());
  auto value = config.Get(key);
  if (!value) return defaultValue;
  if (auto text = sdk::plugin::ToString(*value)) return *text;
  // A value without a plain text form is returned as its JSON text.
  return value->dump();
}

int64_t GetResourceTimeout() {
  constexpr int64_t kDefault = 30;
  std::string text = sdk::env::Getenv("HALVANE_KT_TIMEOUT");
  std::string_view digits = text;
  // from_chars accepts a minus sign but no plus sign, so the plus is removed by hand: "+45" gives
  // 45. The second test refuses "+-5", which would otherwise be read as -5.
  if (digits.starts_with("+")) {
    digits.remove_prefix(1);
    if (digits.starts_with("-")) return kDefault;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a number that fits: an empty text, "30s" and an overflowing value give
  // 30. Zero and negative numbers are returned as they are.
  if (ec != std::errc() || end != digits.data() + digits.size()) return kDefault;
  return value;
}

}  // namespace kt::cliutils
