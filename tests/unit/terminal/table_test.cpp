#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"
#include "sdk/terminal/table.h"
#include "unit/terminal/test_support.h"

namespace {

using sdk::terminal::DisplayWidth;
using sdk::terminal::NewTable;

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("RUNEWIDTH_EASTASIAN", "0");
  }
  termtest::ScopedEnv env_;
  std::ostringstream out_;
};

TEST_F(TableTest, PadsEveryColumnButTheLastAndEndsCellsWithThreeBlanks) {
  termtest::ScopedColors plain(false);
  auto t = NewTable(out_, {"Name", "ID"});
  t->Add({"a", "1"});
  t->Add({"abcdefghi", "22"});
  t->Add({"short"});  // fewer cells than headers
  t->Print();
  EXPECT_EQ(out_.str(),
            "Name        ID   \n"
            "a           1   \n"
            "abcdefghi   22   \n"
            "short" + std::string(4 + 3, ' ') + "\n");
}

TEST_F(TableTest, RowsOfMoreCellsThanHeadersKeepTheOtherRowsAligned) {
  termtest::ScopedColors plain(false);
  auto t = NewTable(out_, {"A", "B"});
  t->Add({"x", "y", "extra", "more"});
  t->Add({"\u00e9t\u00e9", "2"});  // two letters of two bytes each
  t->Add({"long-name", "3"});
  t->Print();
  EXPECT_EQ(out_.str(),
            "A           B   \n"
            "x           y   extra   more   \n"
            "\u00e9t\u00e9         2   \n"
            "long-name   3   \n");
}

TEST_F(TableTest, MultiLineCellSpreadsOverTableLines) {
  termtest::ScopedColors plain(false);
  auto t = NewTable(out_, {"A", "B", "C"});
  t->Add({"x", "l1\nlonger2", "z"});
  t->Add({});  // nothing to add
  t->Print();
  EXPECT_EQ(out_.str(),
            "A   B         C   \n"
            "x   l1        z   \n"
            "    longer2      \n");
}

TEST_F(TableTest, WidthsCarryOverAndHeaderIsPrintedOnce) {
  termtest::ScopedColors plain(false);
  auto t = NewTable(out_, {"K", "V"});
  t->Print();
  EXPECT_EQ(out_.str(), "K   V   \n");
  t->Print();
  EXPECT_EQ(out_.str(), "K   V   \n");

  t->Add({"wide-key", "1"});
  t->Print();
  t->Add({"k", "2"});
  t->Print();
  EXPECT_EQ(out_.str(),
            "K   V   \n"
            "wide-key   1   \n"
            "k          2   \n");
}

TEST_F(TableTest, WideCharactersTakeTwoColumns) {
  termtest::ScopedColors plain(false);
  auto t = NewTable(out_, {"Name", "X"});
  t->Add({"日本語", "1"});
  t->Add({"ab", "2"});
  t->Print();
  EXPECT_EQ(out_.str(),
            "Name     X   \n"
            "日本語   1   \n"
            "ab       2   \n");
}

TEST_F(TableTest, ColouredOutputAlignsByVisibleWidth) {
  termtest::ScopedColors colored(true);
  auto t = NewTable(out_, {"Name", "Owner"});
  t->Add({"cat", sdk::terminal::EntityNameColor("me") + "\nyou"});
  t->Print();
  const std::string h = "\x1b[1m", c = "\x1b[36;1m", r = "\x1b[0m";
  EXPECT_EQ(out_.str(), h + "Name" + r + "   " + h + "Owner" + r + "   \n" +  //
                            c + "cat" + r + "    " + c + "me" + r + "   \n" +   //
                            c + r + "       " + "you   \n");
}

TEST_F(TableTest, DisplayWidths) {
  struct Case {
    const char* text;
    bool eastAsian;
    std::size_t want;
  } cases[] = {
      {"", false, 0},
      {"abc", false, 3},
      {"\x1b[36;1mabc\x1b[0m", false, 3},
      {"日本語", false, 6},
      {"ｱ", false, 1},           // half-width katakana
      {"ＡＢ", false, 4},         // full-width Latin
      {"e\xcc\x81", false, 1},  // e and a combining acute accent
      {"a\tb", false, 2},
      {"~ \x7f\x01!", true, 3},  // blank and printable ASCII count, DEL and controls do not
      {"\x1b[1mx", false, 1},     // a colour start without its end
      {"😀", false, 2},
      {"→±", false, 2},  // ambiguous width
      {"→±", true, 4},
      {"日", true, 2},
      {"\xff" "a", false, 2},  // a stray byte counts as one column
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text, c.eastAsian), c.want) << c.text;
}

TEST_F(TableTest, EastAsianSetting) {
  env_.Unset("LC_ALL");
  env_.Unset("LC_CTYPE");
  struct Case {
    const char* runewidth;
    const char* lang;
    bool want;
  } cases[] = {
      {"1", "C", true},
      {"0", "ja_JP.SJIS", false},
      {"yes", "ja_JP.SJIS", false},
      {"", "ja_JP.SJIS", true},
      {"", "ja_JP.eucJP", true},
      {"", "zh_CN.GBK", true},
      {"", "ko_KR.EUC-KR", true},
      {"", "zh_TW.Big5", true},
      {"", "ja_JP.UTF-8", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    env_.Set("RUNEWIDTH_EASTASIAN", c.runewidth);
    env_.Set("LANG", c.lang);
    EXPECT_EQ(sdk::terminal::EastAsianWidthEnabled(), c.want) << c.runewidth << " " << c.lang;
  }
  env_.Set("RUNEWIDTH_EASTASIAN", "1");
  auto t = NewTable(out_, {"A", "B"});
  t->Add({"→", "x"});
  t->Print();
  EXPECT_EQ(out_.str(), "A    B   \n→   x   \n");
}

}  // namespace
