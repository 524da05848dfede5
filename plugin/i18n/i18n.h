// The plug-in's translation function and its locale choice.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/i18n/i18n.h"

namespace kt::i18n {

using sdk::i18n::Args;
using sdk::i18n::TranslateFunc;

// The installed plug-in translation function (English until Install).
std::string T(std::string_view id, const Args& args = {});
void Install(TranslateFunc f);

// The operating system's user locale.
class Detector {
 public:
  virtual ~Detector() = default;
  // Language and region, e.g. "en-US"; empty when unknown.
  virtual std::string DetectLocale() = 0;
  // The language part, e.g. "en"; empty when unknown.
  virtual std::string DetectLanguage() = 0;
};

// Reads LC_ALL, LC_MESSAGES and LANG (first non-empty), as the system does.
class SystemLocaleDetector : public Detector {
 public:
  std::string DetectLocale() override;
  std::string DetectLanguage() override;
};

// The translation function for the configured locale (none: English; empty:
// the operating system's locale). Throws sdk::FatalError when the locale's
// catalog cannot be loaded.
TranslateFunc newTranslator(const std::optional<std::string>& configured, Detector& detector);
TranslateFunc initWithLocale(const std::string& locale);
sdk::Status loadFromAsset(const std::string& locale);
// Makes the plug-in's embedded catalogs ("plugin/i18n/resources/...") known
// to the host library's asset lookup; loadFromAsset does it before its first
// load.
void AddPluginCatalogs();
std::string supportedLocale(const std::string& locale);
std::string normailizeLocale(const std::string& locale);
std::string defaultLocaleForLang(const std::string& lang);

// The supported locales, in order.
extern const char* const kSupportedLocales[10];

}  // namespace kt::i18n
