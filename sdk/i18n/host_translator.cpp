// The host-side translation function: the SDK's own texts ("OK", "FAILED",
// prompts, token errors), in the locale the host CLI is configured for.
#include <fmt/format.h>

#include <set>

#include "sdk/i18n/i18n.h"

namespace sdk::i18n {

namespace {

// Cutting kPrefix and kSuffix off a resource name leaves its base, so
// i18n/resources/en_US.all.json gives en_US.
constexpr std::string_view kPrefix = "i18n/resources/";
constexpr std::string_view kSuffix = ".all.json";

std::string ResourceFor(std::string_view locale) {
  return std::string(kPrefix) + std::string(locale) + std::string(kSuffix);
}

// Puts one catalog into the store at most once per process. The name is recorded only after its
// entries have been added, so a load that throws is tried again on the next call.
void LoadAsset(const std::string& resource) {
  static std::set<std::string> loaded;
  if (loaded.count(resource)) return;
  auto base = resource.substr(kPrefix.size(), resource.size() - kPrefix.size() - kSuffix.size());
  if (AddEmbeddedCatalog(base, resource)) {
    loaded.insert(resource);
    return;
  }
  // Reached when the build's ready-made table cannot serve the name; the compressed text is then
  // unpacked and parsed instead.
  auto bytes = Asset(resource);
  if (!bytes) throw FatalError(fmt::format("Could not load asset '{}': {}", resource, bytes.error().message));
  auto added = AddCatalog(base, *bytes);
  if (!added) throw FatalError(fmt::format("Could not load translations '{}': {}", resource, added.error().message));
  loaded.insert(resource);
}

TranslateFunc& Installed() {
  // English is loaded on first use, and Install goes through here too, so it also triggers that
  // load. If the load throws, the static stays uninitialised and the next call repeats it.
  static TranslateFunc f = [] {
    LoadAsset(ResourceFor("en_US"));
    return BoundTranslator("en_US");
  }();
  return f;
}

}  // namespace

std::string NormalizeLocale(std::string_view locale) { return LanguageKey(locale); }

std::map<std::string, std::string> SupportedLocales() {
  std::map<std::string, std::string> out;
  for (const auto& name : AssetNames()) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    auto base = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (base.find('/') != std::string::npos) continue;
    out[NormalizeLocale(base)] = name;
  }
  return out;
}

TranslateFunc Tfunc(const std::vector<std::string>& locales) {
  // English comes first whatever the choice, because Lookup falls back to it for ids that the
  // chosen language lacks.
  LoadAsset(ResourceFor("en_US"));
  TranslateFunc def = BoundTranslator("en_US");
  auto supported = SupportedLocales();
  for (const auto& given : locales) {
    if (given.empty()) continue;
    if (given == "en_US") return def;
    std::string tag = LanguageKey(given);
    // Chinese regions are turned into scripts before matching: zh_TW becomes zh-tw and then
    // zh-hant.
    if (tag == "zh-cn" || tag == "zh-sg") tag = "zh-hans";
    if (tag == "zh-hk" || tag == "zh-tw") tag = "zh-hant";
    std::string candidate = tag;
    // Tries the tag, then shortens it at the last dash: fr-ca is followed by fr, which matches a
    // supported fr-fr. The first match in key order wins, and a given locale without one leaves
    // the turn to the next.
    while (!candidate.empty()) {
      for (const auto& [norm, resource] : supported) {
        if (norm.starts_with(candidate)) {
          LoadAsset(resource);
          auto base = resource.substr(kPrefix.size(), resource.size() - kPrefix.size() - kSuffix.size());
          return BoundTranslator(base);
        }
      }
      auto dash = candidate.rfind('-');
      if (dash == std::string::npos) break;
      candidate.resize(dash);
    }
  }
  return def;
}

std::string T(std::string_view id, const Args& args) { return Installed()(id, args); }

void Install(TranslateFunc f) { Installed() = std::move(f); }

}  // namespace sdk::i18n
