#include "plugin/entry/kt_plugin.h"

#include <fmt/format.h>

#include <charconv>

#include "plugin/framework/behavior.h"
#include "plugin/framework/flags.h"
#include "plugin/framework/prep.h"
#include "plugin/commands/registry.h"
#include "plugin/i18n/i18n.h"
#include "sdk/trace/trace.h"

namespace kt {

namespace {

// A function-local static is made on first use, so it does not depend on the initialization order
// of other static objects. It holds kPluginName until SetProgramPath replaces it.
std::string& ProgramNameSlot() {
  static std::string name = kPluginName;
  return name;
}

// A non-negative decimal without a leading zero.
bool ParseNumber(std::string_view s, int64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  // from_chars would accept a minus sign, but the caller cuts the text at the first "-" or "+", so
  // none arrives here. Overflow shows in ec, trailing characters in p.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Each part between dots must have at least one character: "rc.1" passes, "rc..1" and "rc." do
// not.
bool IsIdentifierList(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

void SetProgramPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  ProgramNameSlot() = slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string& ProgramName() { return ProgramNameSlot(); }

sdk::plugin::VersionType mustGetVersion(const std::string& text) {
  std::string_view v = text;
  std::string_view core = v.substr(0, v.find_first_of("-+"));
  std::string_view rest = v.substr(core.size());
  if (!rest.empty()) {
    auto plus = rest.find('+');
    // plus is counted from the leading "-", hence the length plus - 1: in "-rc.1+b7" plus is 5 and
    // pre takes the 4 characters "rc.1".
    std::string_view pre = rest[0] == '-' ? rest.substr(1, plus == std::string_view::npos ? plus : plus - 1)
                                          : std::string_view();
    std::string_view build = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    if ((rest[0] == '-' && !IsIdentifierList(pre)) || (plus != std::string_view::npos && !IsIdentifierList(build)))
      throw sdk::FatalError(fmt::format("plugin version '{}' is not a valid semver", text));
  }
  sdk::plugin::VersionType out;
  int64_t* parts[3] = {&out.Major, &out.Minor, &out.Build};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.', start);
    bool last = i == 2;
    if (last != (dot == std::string_view::npos) ||
        !ParseNumber(core.substr(start, last ? std::string_view::npos : dot - start), *parts[i]))
      throw sdk::FatalError(fmt::format("plugin version '{}' is not a valid semver", text));
    // After the third number dot is npos and the sum wraps to 0, but the loop ends before start is
    // used again.
    start = dot + 1;
  }
  return out;
}

namespace {
std::string& VersionText() {
  static std::string text = kPluginVersion;
  return text;
}
}  // namespace

const std::string& PluginVersion() { return VersionText(); }
void SetPluginVersion(std::string version) { VersionText() = std::move(version); }

sdk::plugin::VersionType mustGetVersion() { return mustGetVersion(PluginVersion()); }

void KtPlugin::init(sdk::plugin::PluginContext* context) {
  if (!context) {
    metadataContext_ = sdk::plugin::InitPluginContext(kPluginName);
    context = metadataContext_.get();
  }
  i18n::SystemLocaleDetector detector;
  i18n::Install(i18n::newTranslator(context->Locale(), detector));
  flags::Reload(behavior::ProcessConstructor());
  behavior::SetPluginBehavior(behavior::New(PluginVersion()));
  auto& trace = sdk::trace::Logger();
  if (trace.Enabled())
    trace.Printf(fmt::format("running kantile plugin version {} with behavior {}\n", PluginVersion(),
                             behavior::String(behavior::PluginCommandBehavior())));
}

sdk::plugin::PluginMetadata KtPlugin::GetMetadata() {
  init(nullptr);
  auto def = prep::GetPluginCommandDefinition(commands::CLICommands());
  std::vector<sdk::plugin::Namespace> namespaces;
  // The kept namespaces are moved out of def, so def.namespaces must not be read after this loop.
  for (auto& ns : def.namespaces)
    if (ns.Name != "catalog") namespaces.push_back(std::move(ns));
  sdk::plugin::PluginMetadata meta;
  meta.Name = kPluginName;
  meta.Version = mustGetVersion();
  meta.MinCliVersion = kMinCliVersion;
  meta.Namespaces = std::move(namespaces);
  meta.Commands = std::move(def.commands);
  meta.DelegateBashCompletion = true;
  return meta;
}

std::string KtPlugin::MetadataName() {
  init(nullptr);
  return kPluginName;
}

}  // namespace kt
