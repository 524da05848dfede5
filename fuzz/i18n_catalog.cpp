// Translation catalogs and template filling. The input's NUL-separated parts
// are: a catalog (a JSON array of {"id", "translation"}), a message id, a
// locale name, then "name=value" placeholder values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/i18n/i18n.h"
#include "sdk/i18n/i18n.h"
#include "sdk/i18n/store_testing.h"

namespace {

constexpr const char* kFuzzLanguage = "fz-FZ";

class FixedDetector final : public kt::i18n::Detector {
 public:
  explicit FixedDetector(std::string locale) : locale_(std::move(locale)) {}
  std::string DetectLocale() override { return locale_; }
  std::string DetectLanguage() override { return locale_.substr(0, 2); }

 private:
  std::string locale_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitAtNul(fuzz::AsText(data, size));
  parts.resize(std::max<std::size_t>(parts.size(), 3));
  const std::string& catalog = parts[0];
  const std::string& id = parts[1];
  const std::string& locale = parts[2];
  sdk::i18n::Args args;
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const auto eq = parts[i].find('=');
    args[parts[i].substr(0, eq)] = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
  }

  // A catalog is added whole or not at all.
  sdk::i18n::RemoveLanguageForTesting(kFuzzLanguage);
  const bool added = static_cast<bool>(sdk::i18n::AddCatalog(kFuzzLanguage, catalog));
  FUZZ_CHECK(added == sdk::i18n::HasLanguage(kFuzzLanguage));
  const std::string tpl = sdk::i18n::Lookup(kFuzzLanguage, id);
  const std::string filled = sdk::i18n::FillTemplate(tpl, args);
  if (tpl.find("{{") == std::string::npos) FUZZ_CHECK(filled == tpl);
  (void)sdk::i18n::BoundTranslator(kFuzzLanguage)(id, args);
  sdk::i18n::RemoveLanguageForTesting(kFuzzLanguage);

  // The locale as the configuration or the environment gives it.
  (void)kt::i18n::normailizeLocale(locale);
  (void)kt::i18n::defaultLocaleForLang(locale);
  const std::string supported = kt::i18n::supportedLocale(locale);
  (void)sdk::i18n::NormalizeLocale(locale);
  (void)sdk::i18n::Tfunc({locale})(id, args);
  FixedDetector detector(locale);
  try {
    // A configured locale without a catalog stops the run with its reason.
    (void)kt::i18n::newTranslator(std::optional<std::string>(locale), detector)(id, args);
  } catch (const sdk::FatalError&) {
    FUZZ_CHECK(supported.empty() || supported != locale);
  }
  // The system's locale never does: an unknown one falls back to English.
  (void)kt::i18n::newTranslator(std::optional<std::string>(""), detector)(id, args);
  return 0;
}
