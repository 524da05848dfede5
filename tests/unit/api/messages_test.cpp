// The client's own messages are translated in every locale.
#include <gtest/gtest.h>

#include "plugin/i18n/i18n.h"

namespace {

// The IDs are the English texts themselves, placeholders included, so they must match the client's
// wording to the letter. An edited message without its translation entry would show up here.
TEST(Messages, EveryLocaleTranslatesTheWraps) {
  const sdk::i18n::Args args = {{"Error", "E"}, {"StatusCode", "404"}};
  const std::vector<std::string> ids = {
      "error response from server: {{.Error}}",
      "Error response from server: {{.Error}}",
      "Error response from server. Status code: {{.StatusCode}}",
      "Error response from server. Status code: {{.StatusCode}}. Error: {{.Error}}",
      "context canceled",
      "context deadline exceeded",
  };
  for (const char* locale : kt::i18n::kSupportedLocales) {
    auto t = kt::i18n::initWithLocale(locale);
    for (const auto& id : ids) {
      const std::string text = t(id, args);
      // Leftover braces mean that a placeholder in the translation was not filled, for instance
      // because its name was misspelt.
      EXPECT_EQ(text.find("{{"), std::string::npos) << locale << ": " << id;
      if (std::string(locale) == "en_US") {
        EXPECT_EQ(text, sdk::i18n::FillTemplate(id, args));
      } else {
        // A result equal to the English text is taken as a sign that the locale has no entry for
        // this ID.
        EXPECT_NE(text, sdk::i18n::FillTemplate(id, args)) << locale << " lacks: " << id;
      }
    }
  }
}

}  // namespace
