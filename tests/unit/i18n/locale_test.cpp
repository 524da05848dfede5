/*
 * Checks how the plug-in and the host side pick the language of their texts, and what they answer
 * when a text, a locale or an asset is absent. The plug-in tests feed a fixed system locale
 * through FixedDetector and compare translated texts to see which catalog was chosen. The host's
 * installed translator and the asset overrides are shared by the whole process, so the tests that
 * change them restore them before they check any result.
 */
#include <gtest/gtest.h>

#include "plugin/i18n/i18n.h"
#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace {

// Answers with the two values it was given, whatever machine the test runs on. Two empty strings
// stand for a system that reports no locale.
class FixedDetector : public kt::i18n::Detector {
 public:
  FixedDetector(std::string locale, std::string lang) : locale_(std::move(locale)), lang_(std::move(lang)) {}
  std::string DetectLocale() override { return locale_; }
  std::string DetectLanguage() override { return lang_; }

 private:
  std::string locale_, lang_;
};

// The English text is also the message id, so an answer equal to it means that no translation was
// applied.
const char* const kFlagText = "Specify the catalog name or ID.";

TEST(PluginLocale, OperatingSystemLocaleWhenTheConfiguredOneIsEmpty) {
  struct Case {
    const char* osLocale;
    const char* osLang;
    const char* chosen;  // the catalog whose translation we expect
  } cases[] = {
      {"zh-TW", "zh", "zh_Hant"}, {"ja-JA", "ja", "ja_JP"},  {"zh-Hant-TW", "zh", "zh_Hans"},
      {"pt-PT", "pt", "pt_BR"},   {"fr-FR", "fr", "fr_FR"},  {"", "", "en_US"},
      {"xx-YY", "xx", "en_US"},   {"de-CH", "deu", "en_US"},
  };
  for (const auto& c : cases) {
    FixedDetector d(c.osLocale, c.osLang);
    // An empty string, unlike nullopt, leaves the choice to the detector. zh-TW leads to zh_Hant,
    // but zh-Hant-TW ends at zh_Hans, the default of its language zh. For de-CH the language deu
    // has no default either, so English remains.
    auto t = kt::i18n::newTranslator(std::string(), d);
    auto want = kt::i18n::initWithLocale(c.chosen);
    EXPECT_EQ(t(kFlagText, {}), want(kFlagText, {})) << c.osLocale;
  }
}

TEST(PluginLocale, ConfiguredLocaleWinsAndNoContextMeansEnglish) {
  FixedDetector d("fr-FR", "fr");
  auto german = kt::i18n::newTranslator(std::string("de_DE"), d);
  EXPECT_NE(german(kFlagText, {}), kFlagText);
  // The detector reports French here, so an English answer shows that it is not followed when
  // there is no context.
  EXPECT_EQ(kt::i18n::newTranslator(std::nullopt, d)(kFlagText, {}), kFlagText);
}

TEST(PluginLocale, MissingTextsFallBackToEnglishWithValuesFilled) {
  FixedDetector d("", "");
  auto german = kt::i18n::newTranslator(std::string("de_DE"), d);
  EXPECT_EQ(german("No catalog holds this text about {{.Offering}}...", {{"Offering", "web-app"}}),
            "No catalog holds this text about web-app...");
}

TEST(PluginLocale, LocaleWithoutCatalogIsFatal) {
  FixedDetector d("", "");
  try {
    kt::i18n::newTranslator(std::string("de_AT"), d);
    FAIL() << "expected a fatal error";
  } catch (const sdk::FatalError& e) {
    EXPECT_STREQ(e.what(), "Asset plugin/i18n/resources/de_AT.all.json not found");
  }
}

TEST(PluginLocale, MatchingHelpers) {
  EXPECT_EQ(kt::i18n::normailizeLocale("en-US"), "en_us");
  // Just the first hyphen becomes an underscore; the rest is only put in lower case.
  EXPECT_EQ(kt::i18n::normailizeLocale("zh-Hant-TW"), "zh_hant-tw");
  EXPECT_EQ(kt::i18n::supportedLocale("EN-us"), "en_US");
  EXPECT_EQ(kt::i18n::supportedLocale("zh-SG"), "zh_Hans");
  EXPECT_EQ(kt::i18n::supportedLocale("zh_HK"), "zh_Hant");
  EXPECT_EQ(kt::i18n::supportedLocale("de-AT"), "");
  EXPECT_EQ(kt::i18n::defaultLocaleForLang("ZH"), "zh_Hans");
  EXPECT_EQ(kt::i18n::defaultLocaleForLang("deu"), "");
}

TEST(HostLocale, TfuncFollowsOnlyTheGivenLocales) {
  const char* id = "Please enter value.";
  auto english = sdk::i18n::Tfunc({"en_US"});
  auto german = sdk::i18n::Tfunc({"de_AT"});   // shortened to de
  auto chinese = sdk::i18n::Tfunc({"zh_TW"});  // alias of zh-hant
  auto none = sdk::i18n::Tfunc({"", "xx"});
  EXPECT_EQ(english(id, {}), id);
  EXPECT_EQ(none(id, {}), id);
  EXPECT_NE(german(id, {}), id);
  EXPECT_EQ(german(id, {}), sdk::i18n::Tfunc({"de_DE"})(id, {}));
  EXPECT_EQ(chinese(id, {}), sdk::i18n::Tfunc({"zh_Hant"})(id, {}));
  // Rules out that the two equal texts above are merely a fallback or the other Chinese catalog.
  EXPECT_NE(chinese(id, {}), sdk::i18n::Tfunc({"zh_Hans"})(id, {}));
  EXPECT_EQ(german("OK", {}), "OK");
}

// The host side translates only its own small set of texts; the REST client's
// and the configuration stores' texts stay English in every locale.
TEST(HostLocale, TextsOutsideTheTranslatedSetStayEnglish) {
  sdk::i18n::Install(sdk::i18n::Tfunc({"de_DE"}));
  const std::string prompt = sdk::i18n::T("Please enter value.");
  const std::string response = sdk::rest::MakeErrorResponse(500, "boom").message;
  const std::string empty = sdk::rest::ErrEmptyResponseBody().message;
  // The texts are collected first and English is put back before the checks, so later tests in
  // this process do not run in German.
  sdk::i18n::Install(sdk::i18n::Tfunc({"en_US"}));
  EXPECT_NE(prompt, "Please enter value.") << "the host side is German";
  EXPECT_EQ(response, "Error response from server. Status code: 500; message: boom");
  EXPECT_EQ(empty, "empty response body");
}

TEST(Assets, LookupErrorsAndBackslashes) {
  kt::i18n::AddPluginCatalogs();
  EXPECT_TRUE(sdk::i18n::Asset("plugin\\i18n\\resources\\en_US.all.json"));
  auto missing = sdk::i18n::Asset("nope.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Asset nope.json not found");

  std::vector<sdk::i18n::AssetOverride> broken = {{"broken.json", "not gzip at all"}};
  sdk::i18n::SetAssetOverridesForTesting(&broken);
  auto bad = sdk::i18n::Asset("broken.json");
  // Removed before the assertion below, which leaves the test at once when it fails and would
  // otherwise leave the override to later tests.
  sdk::i18n::SetAssetOverridesForTesting(nullptr);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("Asset broken.json can't read by error: Read \"broken.json\": "))
      << bad.error().message;
}

}  // namespace
