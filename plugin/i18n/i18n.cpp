#include "plugin/i18n/i18n.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "sdk/common/text.h"
#include "sdk/env/env.h"
#include "sdk/i18n/embedded.h"

namespace kt::i18n {

// The plug-in's catalogs, written by the build into this target.
extern const sdk::i18n::EmbeddedAssets kCatalogs;

// Order matters: defaultLocaleForLang takes the first match, so "zh" gives zh_Hans. The bound must
// equal the number of entries, as a shorter list would leave null pointers for the loops.
const char* const kSupportedLocales[10] = {"de_DE", "en_US", "es_ES", "fr_FR", "it_IT",
                                           "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

namespace {


std::set<std::string>& Loaded() {
  static std::set<std::string> loaded;
  return loaded;
}

TranslateFunc& Installed() {
  static TranslateFunc f = [] {
    if (auto s = loadFromAsset("en_US"); !s) throw sdk::FatalError(s.error().message);
    return sdk::i18n::BoundTranslator("en_US");
  }();
  return f;
}

}  // namespace

std::string T(std::string_view id, const Args& args) { return Installed()(id, args); }
void Install(TranslateFunc f) { Installed() = std::move(f); }

void AddPluginCatalogs() { sdk::i18n::AddEmbeddedAssets(kCatalogs); }

sdk::Status loadFromAsset(const std::string& locale) {
  static const bool added = (AddPluginCatalogs(), true);
  (void)added;
  std::string resource = "plugin/i18n/resources/" + locale + ".all.json";
  if (Loaded().count(resource)) return {};
  if (sdk::i18n::AddEmbeddedCatalog(locale, resource)) {
    Loaded().insert(resource);
    return {};
  }
  auto bytes = sdk::i18n::Asset(resource);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto added = sdk::i18n::AddCatalog(locale, *bytes); !added) return added;
  Loaded().insert(resource);
  return {};
}

TranslateFunc initWithLocale(const std::string& locale) {
  if (auto s = loadFromAsset(locale); !s) throw sdk::FatalError(s.error().message);
  return sdk::i18n::BoundTranslator(locale);
}

std::string normailizeLocale(const std::string& locale) {
  std::string s = locale;
  if (auto dash = s.find('-'); dash != std::string::npos) s[dash] = '_';
  return sdk::AsciiLower(s);
}

std::string supportedLocale(const std::string& locale) {
  std::string norm = normailizeLocale(locale);
  for (const char* l : kSupportedLocales)
    if (sdk::AsciiLower(l) == norm) return l;
  if (norm == "zh_cn" || norm == "zh_sg") return "zh_Hans";
  if (norm == "zh_hk" || norm == "zh_tw") return "zh_Hant";
  if (norm == "ja_ja") return "ja_JP";
  return {};
}

std::string defaultLocaleForLang(const std::string& lang) {
  std::string l = sdk::AsciiLower(lang);
  if (l.size() != 2) return {};
  for (const char* loc : kSupportedLocales)
    if (std::string(loc).substr(0, 2) == l) return loc;
  return {};
}

// No value means English, an empty value means detection, and any other value is used exactly as
// given, so one without a resource ends in FatalError. A detected "de-AT" is not in the table, but
// its language "de" leads to de_DE.
TranslateFunc newTranslator(const std::optional<std::string>& configured, Detector& detector) {
  std::string locale;
  if (!configured) {
    locale = "en_US";
  } else if (!configured->empty()) {
    locale = *configured;
  } else {
    locale = supportedLocale(detector.DetectLocale());
    if (locale.empty()) locale = defaultLocaleForLang(detector.DetectLanguage());
    if (locale.empty()) locale = "en_US";
  }
  // English is always loaded: it is the fallback of every lookup.
  if (auto s = loadFromAsset("en_US"); !s) throw sdk::FatalError(s.error().message);
  return initWithLocale(locale);
}

namespace {
// "de_DE.UTF-8@euro" -> "de-DE"; "C" and "POSIX" are no locale.
std::string SystemLocaleName() {
  // The first variable that is set decides, even when it yields no locale: LC_ALL=C gives an empty
  // result whatever LANG holds, and newTranslator then ends at English.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = sdk::env::Getenv(var);
    if (v.empty()) continue;
    auto cut = v.find_first_of(".@");
    if (cut != std::string::npos) v.resize(cut);
    if (v == "C" || v == "POSIX" || v.empty()) return {};
    std::replace(v.begin(), v.end(), '_', '-');
    return v;
  }
  return {};
}
}  // namespace

std::string SystemLocaleDetector::DetectLocale() { return SystemLocaleName(); }

std::string SystemLocaleDetector::DetectLanguage() {
  std::string l = SystemLocaleName();
  auto cut = l.find_first_of("-_");
  return cut == std::string::npos ? l : l.substr(0, cut);
}

}  // namespace kt::i18n
