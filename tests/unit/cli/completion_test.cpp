// Shell completion candidates.
#include <gtest/gtest.h>

#include <cstdlib>

#include "parser_fixture.h"

namespace kt::cli {
namespace {

using testing::TestApp;

std::string Complete(std::vector<std::string> typed, TestApp* keep = nullptr) {
  TestApp local;
  TestApp& t = keep ? *keep : local;
  typed.push_back(kCompletionFlag);
  auto st = t.Run(typed);
  EXPECT_TRUE(st.has_value());
  EXPECT_FALSE(t.seen.ran) << "no action runs while completing";
  return t.out.str();
}

TEST(Completion, CommandsOfTheLevel) {
  unsetenv("_CLI_ZSH_AUTOCOMPLETE_HACK");
  EXPECT_EQ(Complete({}), "delete\nget\nktsearch\noffering\nhelp\nh\n");
  EXPECT_EQ(Complete({"off"}), "delete\nget\nktsearch\noffering\nhelp\nh\n");
  EXPECT_EQ(Complete({"offering", "cre"}), "create\nsearch\nnoop\nhelp\nh\n");
  EXPECT_EQ(Complete({"offering"}), "create\nsearch\nnoop\nhelp\nh\n");
  // After a leaf command's name there is nothing to offer.
  EXPECT_EQ(Complete({"offering", "create"}), "");
  EXPECT_EQ(Complete({"get", "main"}), "");
}

TEST(Completion, ZshFormAddsTheUsage) {
  setenv("_CLI_ZSH_AUTOCOMPLETE_HACK", "1", 1);
  EXPECT_EQ(Complete({"offering", "s"}),
            "create:zoltcloud catalog offering create --catalog CATALOG [--include-config] [--zipurl ZIPURL]\n"
            "search:zoltcloud catalog offering search\n"
            "noop:zoltcloud catalog offering noop\n"
            "help:Shows a list of commands or help for one command\n"
            "h:Shows a list of commands or help for one command\n");
  setenv("_CLI_ZSH_AUTOCOMPLETE_HACK", "true", 1);
  EXPECT_EQ(Complete({"offering", "s"}), "create\nsearch\nnoop\nhelp\nh\n");
  unsetenv("_CLI_ZSH_AUTOCOMPLETE_HACK");
}

TEST(Completion, Flags) {
  struct Case {
    std::vector<std::string> typed;
    const char* expected;
  };
  const Case cases[] = {
      {{"offering", "create", "--ca"}, "--catalog\n"},
      {{"offering", "create", "-ca"}, "--catalog\n"},
      // The level's help switch and the command's flags.
      {{"offering", "create", "--"}, "--help\n--catalog\n--zipurl\n--include-config\n"},
      // One-letter names only after a single dash.
      {{"offering", "create", "-"}, "--help\n-h\n--catalog\n-c\n--zipurl\n--include-config\n"},
      // A flag already on the line is not offered, by any of its names.
      {{"offering", "create", "-c", "main", "--"}, "--help\n--zipurl\n--include-config\n"},
      {{"offering", "create", "--catalog=main", "--"}, "--help\n--zipurl\n--include-config\n"},
      {{"offering", "create", "--zipurl", "u", "-"}, "--help\n-h\n--catalog\n-c\n--include-config\n"},
      // The whole name typed: nothing longer to offer.
      {{"offering", "create", "--catalog"}, ""},
      {{"offering", "create", "-c"}, "--catalog\n"},
      // At a level: its own switches; the namespace level has the version switch.
      {{"--v"}, "--version\n"},
      {{"offering", "--"}, "--help\n"},
      // Flags of an unknown form are not checked while completing.
      {{"offering", "create", "--nope", "--zi"}, "--zipurl\n"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& w : c.typed) joined += w + " ";
    EXPECT_EQ(Complete(c.typed), c.expected) << joined;
  }
}

TEST(Completion, OnlyAsTheLastArgumentAndOnlyWhenEnabled) {
  TestApp t;
  ASSERT_FALSE(t.Run({"get", kCompletionFlag, "x"}).has_value());

  TestApp off;
  off.app.enableBashCompletion = false;
  auto st = off.Run({"get", kCompletionFlag});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "flag provided but not defined: -generate-bash-completion");
}

}  // namespace
}  // namespace kt::cli
