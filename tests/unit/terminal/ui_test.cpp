/*
 * Pins the exact bytes that the terminal UI and the colour helpers produce. The message tests
 * build a UI over string streams and compare each stream with literal text, escape sequences
 * included. The colour tests call the helpers directly, then drive the on/off decision through
 * environment variables. That decision is shared by the whole process, so the tests set it before
 * they compare output.
 */
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "unit/terminal/test_support.h"

namespace {

using sdk::terminal::NewUI;

struct Streams {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

TEST(UIMessages, FailedWritesThreeLinesOnTheErrorStreamOnly) {
  termtest::ScopedColors plain(false);
  Streams s;
  auto ui = NewUI(s.in, s.out, s.err);
  ui->Failed("boom");
  EXPECT_EQ(s.err.str(), "FAILED\nboom\n\n");
  EXPECT_EQ(s.out.str(), "");
}

TEST(UIMessages, ColouredForms) {
  termtest::ScopedColors colored(true);
  Streams s;
  auto ui = NewUI(s.in, s.out, s.err);
  ui->Ok();
  ui->Warn("careful 100%");
  ui->Failed("boom");
  EXPECT_EQ(s.out.str(), "\x1b[32;1mOK\x1b[0m\n\x1b[35;1mcareful 100%\x1b[0m\n");
  EXPECT_EQ(s.err.str(), "\x1b[31;1mFAILED\x1b[0m\nboom\n\n");
}

TEST(UIMessages, PlainFormsKeepTextUnchanged) {
  termtest::ScopedColors plain(false);
  Streams s;
  auto ui = NewUI(s.in, s.out, s.err);
  ui->Ok();
  // The percent signs must come out as typed: message text is data here, not a format string.
  ui->Say("50% done, %s %d %v");
  ui->Warn("careful");
  ui->Error("to stderr %s");
  EXPECT_EQ(s.out.str(), "OK\n50% done, %s %d %v\ncareful\n");
  EXPECT_EQ(s.err.str(), "to stderr %s\n");
  // Checks identity, not content: Writer() has to hand back the very stream given to NewUI.
  EXPECT_EQ(&ui->Writer(), &s.out);
}

TEST(UIMessages, TableOpensOnTheOutputStream) {
  termtest::ScopedColors plain(false);
  Streams s;
  auto ui = NewUI(s.in, s.out, s.err);
  auto t = ui->NewTable({"A", "B"});
  t->Add({"1", "2"});
  t->Print();
  // Each cell is followed by three blanks, the last one in a row too.
  EXPECT_EQ(s.out.str(), "A   B   \n1   2   \n");
}

TEST(Colors, WrappingAndRemoval) {
  {
    termtest::ScopedColors colored(true);
    EXPECT_EQ(sdk::terminal::FailureColor("FAILED"), "\x1b[31;1mFAILED\x1b[0m");
    EXPECT_EQ(sdk::terminal::EntityNameColor("50%s"), "\x1b[36;1m50%s\x1b[0m");
    EXPECT_EQ(sdk::terminal::HeaderColor("H"), "\x1b[1mH\x1b[0m");
    EXPECT_EQ(sdk::terminal::Colorize("x", {33, 1}), "\x1b[33;1mx\x1b[0m");
    EXPECT_EQ(sdk::terminal::Decolorize(sdk::terminal::CommandColor("run") + " it"), "run it");
  }
  termtest::ScopedColors plain(false);
  EXPECT_EQ(sdk::terminal::FailureColor("FAILED"), "FAILED");

  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\x1b[31;1mred\x1b[0m", "red"},
      {"a\x1b[mb\x1b[Kc", "abc"},
      {"\x1b[1|x", "x"},         // the bar is part of the accepted endings
      {"\x1b[123mx", "\x1b[123mx"},  // three digits are no colour sequence
      {"\x1b[1;2;3mx", "\x1b[1;2;3mx"},
      {"no colour", "no colour"},
  };
  for (const auto& c : cases) EXPECT_EQ(sdk::terminal::Decolorize(c.in), c.want) << c.in;
}

TEST(Colors, DecisionFollowsTheColourSetting) {
  // InitColorSupport overwrites the shared setting below, so the value found here is put back at
  // the end.
  bool before = sdk::terminal::ColorsEnabled();
  termtest::ScopedEnv env;
  // Cleared first so that the next three checks depend on ZOLTCLOUD_COLOR alone.
  env.Unset("HALVANE_COLOR");

  env.Set("ZOLTCLOUD_COLOR", "false");
  sdk::terminal::InitColorSupport();
  EXPECT_FALSE(sdk::terminal::ColorsEnabled());

  env.Set("ZOLTCLOUD_COLOR", "true");
  sdk::terminal::InitColorSupport();
  EXPECT_TRUE(sdk::terminal::ColorsEnabled());

  // Compared exactly: anything else leaves the choice to the console test.
  env.Set("ZOLTCLOUD_COLOR", "TRUE");
  sdk::terminal::InitColorSupport();
  // The result depends on where the test runs, so it is compared with isatty rather than with a
  // fixed value.
  EXPECT_EQ(sdk::terminal::ColorsEnabled(), ::isatty(STDOUT_FILENO) == 1);

  env.Unset("ZOLTCLOUD_COLOR");
  env.Set("HALVANE_COLOR", "true");
  sdk::terminal::InitColorSupport();
  EXPECT_TRUE(sdk::terminal::ColorsEnabled());

  sdk::terminal::SetColorsEnabledForTesting(before);
}

}  // namespace
