// Text from a service never reaches the terminal with control characters:
// tables and messages show them as escapes, the UI's own colours stay.
#include <sstream>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "sdk/terminal/color.h"
#include "sdk/terminal/escape.h"
#include "sdk/terminal/table.h"
#include "sdk/terminal/ui.h"
#include "sdk/terminal/width.h"
#include "unit/terminal/test_support.h"

namespace {

using sdk::terminal::EscapeControls;
using sdk::terminal::EscapeOptions;

// True when the text holds a byte a terminal would act on: C0 other than the
// line feed, DEL, a C1 control (raw byte or U+0080..U+009F), ESC that does
// not start one of the UI's own colour sequences, or a character that changes
// the direction of the text or hides in it.
bool HasControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b) {
      const std::size_t m = s.find('m', i);
      const std::string seq = m == std::string::npos ? "" : s.substr(i, m - i + 1);
      if (seq == "\x1b[0m" || seq == "\x1b[1m" || seq == "\x1b[36;1m" || seq == "\x1b[31;1m" ||
          seq == "\x1b[32;1m" || seq == "\x1b[35;1m" || seq == "\x1b[93;1m") {
        i += seq.size();
        continue;
      }
      return true;
    }
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) return true;  // a byte that is not UTF-8 (such as a raw 0x9b)
    if ((cp < 0x20 && cp != '\n') || (cp >= 0x7f && cp <= 0x9f)) return true;
    // Bidirectional controls and invisible characters.
    if (cp == 0x061c || cp == 0x200b || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
        cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff)
      return true;
    i += static_cast<std::size_t>(n);
  }
  return false;
}

const struct {
  const char* name;
  std::string in;
  std::string shown;
} kHostile[] = {
    {"window title and clear screen", "x\x1b]0;T\a\x1b[2J", "x\\x1b]0;T\\x07\\x1b[2J"},
    {"colours from the service", "\x1b[8mhidden\x1b[30;40m\x1b[31m", "\\x1b[8mhidden\\x1b[30;40m\\x1b[31m"},
    {"carriage return and tab", "a\rb\tc", "a\\x0db\\x09c"},
    {"backspace, bell and DEL", "a\b\a\x7f", "a\\x08\\x07\\x7f"},
    {"NUL and escape at the end", std::string("a\0", 2) + "\x1b", "a\\x00\\x1b"},
    {"C1 control sequence introducer", "a\xc2\x9b" "2Jb", "a\\u009b2Jb"},
    {"C1 next line and string terminator", "\xc2\x85|\xc2\x9c", "\\u0085|\\u009c"},
    {"raw C1 byte (not UTF-8)", "a\x9b" "2J", "a\\x9b2J"},
    {"broken UTF-8", "\xe2\x82", "\\xe2\\x82"},
    {"plain text with accents, CJK and emoji", "Ünïcödé 目录 \xf0\x9f\x98\x80 100%", "Ünïcödé 目录 \xf0\x9f\x98\x80 100%"},
    {"no-break space is no control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    {"right-to-left override and isolates", "txt\u202Eexe \u2066a\u2067b\u2068c\u2069",
     "txt\\u202eexe \\u2066a\\u2067b\\u2068c\\u2069"},
    {"marks and embeddings", "\u200E\u200F\u061C\u202A\u202B\u202C\u202D",
     "\\u200e\\u200f\\u061c\\u202a\\u202b\\u202c\\u202d"},
    {"zero-width space, word joiner, byte order mark", "a\u200Bb\u2060c\uFEFF", "a\\u200bb\\u2060c\\ufeff"},
    {"joiners stay", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469",
     "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469"},
    {"neighbours of the escaped ranges stay", "\u2029\u202F\u2065\u206A\uFEFE\u200A",
     "\u2029\u202F\u2065\u206A\uFEFE\u200A"},
};

TEST(EscapeControls, HostileTextIsShownAsEscapes) {
  termtest::ScopedColors on(true);
  for (const auto& c : kHostile) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControls(c.in), c.shown);
    EXPECT_EQ(EscapeControls(c.in, EscapeOptions{true, true}), c.shown);
    EXPECT_FALSE(HasControl(EscapeControls(c.in)));
  }
  // Line feeds stay unless asked otherwise.
  EXPECT_EQ(EscapeControls("a\nb"), "a\nb");
  EXPECT_EQ(EscapeControls("a\nb", EscapeOptions{false, false}), "a\\x0ab");
}

TEST(EscapeControls, OnlyTheUIsOwnColoursStayAndOnlyWhileColoursAreOn) {
  const std::string colored = sdk::terminal::EntityNameColor("name") + " " + sdk::terminal::HeaderColor("h");
  {
    termtest::ScopedColors on(true);
    const std::string ours = sdk::terminal::FailureColor("FAILED");
    EXPECT_EQ(EscapeControls(ours, EscapeOptions{true, true}), ours);
    EXPECT_EQ(EscapeControls(ours), "\\x1b[31;1mFAILED\\x1b[0m") << "a strict escape keeps no colour";
    EXPECT_EQ(EscapeControls(sdk::terminal::HighlightCommand("'zoltcloud login'"), EscapeOptions{true, true}),
              sdk::terminal::HighlightCommand("'zoltcloud login'"));
    // Anything else that starts with ESC is escaped even with colours on.
    EXPECT_EQ(EscapeControls("\x1b[2J\x1b[31;1;4m\x1b[K\x1b[31m\x1b[8m\x1b[36;01m", EscapeOptions{true, true}),
              "\\x1b[2J\\x1b[31;1;4m\\x1b[K\\x1b[31m\\x1b[8m\\x1b[36;01m");
  }
  termtest::ScopedColors off(false);
  EXPECT_EQ(EscapeControls("\x1b[36;1mname\x1b[0m", EscapeOptions{true, true}), "\\x1b[36;1mname\\x1b[0m");
}

// The scan that passes over printable text eight bytes at a time finds a
// byte that needs escaping (or ends the printable run) at every position of
// a word, next to bytes on both edges of the printable range.
TEST(EscapeControls, EveryPositionAndEdgeByteIsFound) {
  const unsigned char bad[] = {0x00, 0x1b, 0x1f, 0x7f, 0x80, 0x9b, 0xff};
  const unsigned char good[] = {0x20, 0x7e, 'a'};
  for (const unsigned char b : bad) {
    for (const unsigned char g : good) {
      for (std::size_t size = 1; size <= 19; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
          std::string text(size, static_cast<char>(g));
          text[at] = static_cast<char>(b);
          SCOPED_TRACE(testing::Message() << "byte " << int(b) << " among " << int(g) << " at " << at << " of "
                                          << size);
          EXPECT_EQ(sdk::terminal::PrintableASCIIPrefix(text), at);
          EXPECT_FALSE(sdk::terminal::IsPrintableASCII(text));
          static const char kHex[] = "0123456789abcdef";
          const std::string escape = std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
          EXPECT_EQ(EscapeControls(text, EscapeOptions{false, false}),
                    text.substr(0, at) + escape + text.substr(at + 1));
        }
        const std::string clean(size, static_cast<char>(g));
        EXPECT_TRUE(sdk::terminal::IsPrintableASCII(clean));
        EXPECT_EQ(EscapeControls(clean), clean);
      }
    }
  }
  // Several bytes to escape with printable runs of every length between them.
  std::string text, shown;
  for (std::size_t run = 0; run < 20; ++run) {
    text += std::string(run, 'x') + "\x01";
    shown += std::string(run, 'x') + "\\x01";
  }
  EXPECT_EQ(EscapeControls(text), shown);
}

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("RUNEWIDTH_EASTASIAN", "0"); }
  termtest::ScopedEnv env_;
};

TEST_F(TerminalOutput, TableCellsAndHeadersShowControlsAsEscapes) {
  for (bool colors : {false, true}) {
    SCOPED_TRACE(colors ? "colours on" : "colours off");
    termtest::ScopedColors scoped(colors);
    for (const auto& c : kHostile) {
      SCOPED_TRACE(c.name);
      std::ostringstream out;
      auto t = sdk::terminal::NewTable(out, {"Name\x1b]0;x\a", "ID"});
      t->Add({c.in, "id\x1b[2J"});
      t->Print();
      EXPECT_FALSE(HasControl(out.str())) << out.str();
      EXPECT_NE(out.str().find(c.shown), std::string::npos) << out.str();
      EXPECT_NE(out.str().find("id\\x1b[2J"), std::string::npos) << out.str();
    }
  }
}

TEST_F(TerminalOutput, EscapedCellsKeepTheirAlignment) {
  termtest::ScopedColors plain(false);
  std::ostringstream out;
  auto t = sdk::terminal::NewTable(out, {"Name", "ID"});
  t->Add({"a\x1b", "1"});
  t->Add({"abcdef", "2"});
  t->Add({"two\nlines\r", "3"});
  t->Add({"c\u0085", std::string("\0", 1)});  // a C1 control; a NUL
  t->Print();
  EXPECT_EQ(out.str(),
            "Name        ID   \n"
            "a\\x1b       1   \n"
            "abcdef      2   \n"
            "two         3   \n"
            "lines\\x0d      \n"
            "c\\u0085     \\x00   \n");
}

TEST_F(TerminalOutput, MessagesShowControlsAsEscapes) {
  for (bool colors : {false, true}) {
    SCOPED_TRACE(colors ? "colours on" : "colours off");
    termtest::ScopedColors scoped(colors);
    for (const auto& c : kHostile) {
      SCOPED_TRACE(c.name);
      std::istringstream in;
      std::ostringstream out, err;
      auto ui = sdk::terminal::NewUI(in, out, err);
      const std::string named = "Deleting " + sdk::terminal::EntityNameColor(c.in) + "...";
      ui->Say(named);
      ui->Warn(c.in);
      ui->Failed("Error response from server: " + c.in + "\nsecond line");
      ui->Error(c.in);
      ui->Ok();
      EXPECT_FALSE(HasControl(out.str())) << out.str();
      EXPECT_FALSE(HasControl(err.str())) << err.str();
      EXPECT_NE(out.str().find(c.shown), std::string::npos) << out.str();
      EXPECT_NE(err.str().find(c.shown + "\nsecond line\n"), std::string::npos) << err.str();
      // The UI's own colours are still written while colours are on.
      EXPECT_EQ(out.str().find("\x1b[32;1m") != std::string::npos, colors) << out.str();
      EXPECT_EQ(err.str().find("\x1b[31;1mFAILED") != std::string::npos, colors) << err.str();
    }
  }
}

TEST_F(TerminalOutput, JSONWriterKeepsTheExactText) {
  std::istringstream in;
  std::ostringstream out, err;
  auto ui = sdk::terminal::NewUI(in, out, err);
  ui->Writer() << "\x1b]0;T\a";
  EXPECT_EQ(out.str(), "\x1b]0;T\a");
}

}  // namespace
