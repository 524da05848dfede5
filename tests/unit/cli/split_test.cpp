/*
 * Checks that splitting at a separator gives one piece more than there are separators, with empty
 * pieces and blanks kept, and that the comma helper of the framework agrees with the general
 * function.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "plugin/framework/cliutils.h"
#include "sdk/common/split.h"

namespace {

TEST(SplitAt, EveryPieceIsKeptAsItIs) {
  struct Case {
    std::string_view text;
    char separator;
    std::vector<std::string_view> want;
  };
  using namespace std::string_view_literals;
  // ",a," has two commas and so gives three pieces, the outer ones empty. Empty text still gives
  // one empty piece, not an empty list.
  const Case cases[] = {
      {"", ',', {""}},
      {",", ',', {"", ""}},
      {"a", ',', {"a"}},
      {"a,,b", ',', {"a", "", "b"}},
      {" a , b ", ',', {" a ", " b "}},  // nothing trimmed
      {",a,", ',', {"", "a", ""}},
      {"1.2.3", '.', {"1", "2", "3"}},
      {"x\0y\0"sv, '\0', {"x", "y", ""}},
      {"l1\nl2", '\n', {"l1", "l2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdk::SplitAt(c.text, c.separator), c.want) << "text: " << c.text;
    if (c.separator == ',') {
      // The expected pieces are views, so they are copied into strings to match what the comma
      // helper returns.
      const std::vector<std::string> copies(c.want.begin(), c.want.end());
      EXPECT_EQ(kt::cliutils::SplitOnCommas(std::string(c.text)), copies) << "text: " << c.text;
    }
  }
}

}  // namespace
