// Letter-case folding: the ASCII form leaves every byte outside A-Z alone
// (names of settings, schemes, locales), the Unicode form folds every code
// point and keeps bytes that are not UTF-8.
#include "sdk/common/text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  const char* ascii;
  const char* unicode;
};

TEST(Lower, AsciiAndUnicodeFolding) {
  const Case cases[] = {
      {"", "", ""},
      {"JSON", "json", "json"},
      {"Ab-Z@[`{", "ab-z@[`{", "ab-z@[`{"},
      {"\xC3\x84pfel \xC3\x96L", "\xC3\x84pfel \xC3\x96l", "\xC3\xA4pfel \xC3\xB6l"},  // Äpfel ÖL
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x91", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x91",
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB1"},  // ΣΟΦΑ
      {"A\xFF" "B\xC3", "a\xFF" "b\xC3", "a\xFF" "b\xC3"},  // bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdk::AsciiLower(c.text), c.ascii) << c.text;
    EXPECT_EQ(sdk::UnicodeLower(c.text), c.unicode) << c.text;
  }
  EXPECT_EQ(sdk::AsciiLower('Q'), 'q');
  EXPECT_EQ(sdk::AsciiLower('\xC3'), '\xC3');
}

}  // namespace
