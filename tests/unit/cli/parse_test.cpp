// Argument order, flag parsing and parse errors of the parser.
#include <gtest/gtest.h>

#include "parser_fixture.h"
#include "plugin/cli/flag_parse.h"

namespace kt::cli {
namespace {

using testing::TestApp;
using V = std::vector<std::string>;

// ReorderArgs() gets no flag definitions, so it goes by dashes alone: a word with a dash takes the
// next word along unless that starts with a dash too or the flag already holds "=". Flags keep
// their order among themselves, and so do the other words.
TEST(ReorderArgs, MovesFlagsAndTheirValuesToTheFront) {
  struct Case {
    V in, out;
  };
  // In {"a", "--x", "--y", "v"} the first flag takes nothing because a dash follows, the second
  // takes "v", and "a" moves to the end. A lone "-" counts as an ordinary word, and from "--" on
  // nothing is moved, so later words that look like flags stay where they are.
  const Case cases[] = {
      {{"main", "--output", "json"}, {"--output", "json", "main"}},
      {{"main", "--output=json", "x"}, {"--output=json", "main", "x"}},
      {{"a", "-c", "main", "b"}, {"-c", "main", "a", "b"}},
      {{"a", "-", "b"}, {"a", "-", "b"}},
      {{"a", "--x", "--y", "v"}, {"--x", "--y", "v", "a"}},
      {{"a", "--", "--catalog", "x"}, {"a", "--", "--catalog", "x"}},
      {{"--catalog", "x", "--", "y", "--z"}, {"--catalog", "x", "--", "y", "--z"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReorderArgs(c.in), c.out);
}

// ParseFlags() stops at the first word that is not a flag and hands back the remainder untouched.
// A value is stored under each name of its flag, so callers may look it up by the long or the
// short one.
TEST(ParseFlags, ValuesByEveryNameAndDefaults) {
  std::vector<Flag> flags = {testing::StringFlag("catalog, c", ""), testing::Switch("public", ""),
                             testing::StringFlag("type", "")};
  // Set before parsing, this value is what the flag reports when the arguments do not mention it.
  flags[2].value = "services";
  auto p = ParseFlags(flags, {"-c=main", "rest", "--public"});
  EXPECT_FALSE(p.error);
  EXPECT_EQ(p.values["catalog"], "main");
  EXPECT_EQ(p.values["c"], "main");
  EXPECT_EQ(p.values["public"], "false");  // parsing stopped at "rest"
  EXPECT_EQ(p.values["type"], "services");
  EXPECT_EQ(p.rest, (V{"rest", "--public"}));

  // A string flag takes the next argument even when it looks like a flag.
  p = ParseFlags(flags, {"--catalog", "--public"});
  EXPECT_FALSE(p.error);
  // This differs from ReorderArgs(), which would not pair these two words: here the definition is
  // known, and a string flag needs a value whatever it looks like.
  EXPECT_EQ(p.values["catalog"], "--public");
  EXPECT_EQ(p.values["public"], "false");

  // "--" ends the flags and is dropped.
  p = ParseFlags(flags, {"--public", "--", "-c"});
  EXPECT_EQ(p.values["public"], "true");
  // The "-c" after the marker is left as a plain word, so it does not fail for want of a value.
  EXPECT_EQ(p.rest, (V{"-c"}));
}

TEST(ParseFlags, Errors) {
  std::vector<Flag> flags = {testing::StringFlag("catalog, c", ""), testing::Switch("public", "")};
  struct Case {
    V args;
    const char* error;
  };
  // Messages name the flag with one dash however it was typed, so "--nope" and "-nope=1" give the
  // same text. The last row sets one flag through both of its names, which is refused even though
  // each use is valid alone.
  const Case cases[] = {
      {{"--nope"}, "flag provided but not defined: -nope"},
      {{"-nope=1"}, "flag provided but not defined: -nope"},
      {{"--catalog"}, "flag needs an argument: -catalog"},
      {{"--public=maybe"}, "invalid boolean value \"maybe\" for -public: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-c", "a", "--catalog", "b"}, "Cannot use two forms of the same flag: c catalog"},
  };
  for (const auto& c : cases) {
    auto p = ParseFlags(flags, c.args);
    // Stops the test here if there is no error, because the next line dereferences it.
    ASSERT_TRUE(p.error) << c.args.front();
    EXPECT_EQ(*p.error, c.error);
  }
  // The same name twice is no error: the last value wins.
  auto p = ParseFlags(flags, {"-c", "a", "-c", "b"});
  EXPECT_FALSE(p.error);
  EXPECT_EQ(p.values["catalog"], "b");
}

// Runs reordering and parsing together through the application. For "get main --catalog x" the
// words after the command become "--catalog x main", so the flag is read and "main" is left as the
// positional argument.
TEST(ParserRun, FlagsMayFollowPositionalArguments) {
  struct Case {
    V args;
    V positional;
    std::string catalog, pub;
  };
  // Switch values reach the action as normalized text: "T" arrives as "true", and an absent switch
  // as "false". When "a" comes before "--", flag reading stops at "a", so the marker is not
  // dropped and shows up among the positional arguments.
  const Case cases[] = {
      {{"get", "main", "--catalog", "x"}, {"main"}, "x", "false"},
      {{"get", "main", "-catalog=x", "--public"}, {"main"}, "x", "true"},
      {{"get", "--public=false", "a", "b"}, {"a", "b"}, "", "false"},
      {{"get", "-public=T", "-c", "y"}, {}, "y", "true"},
      {{"get", "a", "--", "--catalog", "x"}, {"a", "--", "--catalog", "x"}, "", "false"},
      // A switch carries the next word along; flag reading stops at it.
      {{"get", "--public", "main", "--catalog", "x"}, {"main", "--catalog", "x"}, "", "true"},
  };
  for (const auto& c : cases) {
    TestApp t;
    // The second word labels a failure, so each case needs at least two words.
    ASSERT_TRUE(t.Run(c.args).has_value()) << c.args[1];
    EXPECT_TRUE(t.seen.ran);
    EXPECT_EQ(t.seen.args, c.positional) << c.args[1];
    EXPECT_EQ(t.seen.catalog, c.catalog) << c.args[1];
    EXPECT_EQ(t.seen.publicSwitch, c.pub) << c.args[1];
  }
}

// Hiding a command takes it out of the help listing but not out of dispatch, at the top level as
// well as inside a group.
TEST(ParserRun, HiddenCommandsRunAndGroupsDispatch) {
  TestApp t;
  ASSERT_TRUE(t.Run({"secret"}).has_value());
  EXPECT_EQ(t.seen.command, "secret");

  TestApp g;
  ASSERT_TRUE(g.Run({"offering", "list", "-c", "main"}).has_value());
  EXPECT_EQ(g.seen.command, "list");
  EXPECT_EQ(g.seen.catalog, "main");
}

TEST(ParserRun, ActionErrorsComeBackUnchanged) {
  TestApp t;
  auto st = t.Run({"delete", "-c", "x"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "boom");
  // An error from an action prints nothing here; reporting it is left to the caller of Run().
  EXPECT_EQ(t.out.str(), "");
}

// A parse error is both printed, with the help of the command concerned, and returned. The
// returned message is the bare complaint without the "Incorrect Usage" prefix, and its kind lets a
// caller tell it from an action's error.
TEST(ParserRun, ParseErrorAtACommandPrintsComplaintAndCommandHelp) {
  struct Case {
    V args;
    std::string complaint;
  };
  const Case cases[] = {
      {{"offering", "create", "--nope"}, "flag provided but not defined: -nope"},
      {{"offering", "create", "--catalog"}, "flag needs an argument: -catalog"},
      {{"offering", "create", "--include-config=yes"},
       "invalid boolean value \"yes\" for -include-config: parse error"},
  };
  for (const auto& c : cases) {
    TestApp t;
    auto st = t.Run(c.args);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message, c.complaint);
    EXPECT_EQ(st.error().kind, kParseErrorKind);
    // Parsing comes before the action, so a bad flag must leave the command without any effect.
    EXPECT_FALSE(t.seen.ran);
    const std::string out = t.out.str();
    EXPECT_TRUE(out.starts_with("Incorrect Usage: " + c.complaint +
                                "\n\nNAME:\n   zoltcloud catalog offering create - "))
        << out;
    EXPECT_NE(out.find("OPTIONS:\n   --catalog value, -c value"), std::string::npos);
  }
}

// A flag before the command word is read by the level it stands at, so in "--nope get" the
// application complains and "get" is not reached. The prefix here is "Incorrect Usage." with a
// full stop, where a command's own error uses a colon.
TEST(ParserRun, ParseErrorAtALevelPrintsLevelOrApplicationHelp) {
  TestApp t;
  auto st = t.Run({"--nope", "get"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().kind, kParseErrorKind);
  EXPECT_TRUE(t.out.str().starts_with("Incorrect Usage. flag provided but not defined: -nope\n\nNAME:\n   "
                                      "zoltcloud catalog\n\nUSAGE:\n   orbisel [global options]"))
      << t.out.str();

  TestApp g;
  st = g.Run({"offering", "-x", "create"});
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(g.out.str().starts_with("Incorrect Usage. flag provided but not defined: -x\n\nNAME:\n   "
                                      "zoltcloud catalog offering - View and Modify offering."))
      << g.out.str();
}

// The hook gets the word together with the path of the level where it was looked up, and the run
// counts as successful. Asking for help on an unknown word takes the same route as typing the word
// itself.
TEST(ParserRun, UnknownWordsGoToTheHook) {
  struct Case {
    V args;
    std::string reported;
  };
  const Case cases[] = {
      {{"lsit"}, "zoltcloud catalog lsit"},
      {{"offering", "lsit"}, "zoltcloud catalog offering lsit"},
      {{"help", "nope"}, "zoltcloud catalog nope"},
      {{"offering", "help", "nope"}, "zoltcloud catalog offering nope"},
  };
  for (const auto& c : cases) {
    TestApp t;
    ASSERT_TRUE(t.Run(c.args).has_value());
    // Comparing with a list of one also proves that the hook was called exactly once.
    EXPECT_EQ(t.notFound, V{c.reported});
    EXPECT_EQ(t.out.str(), "");  // the hook decides what to show
  }

  TestApp noHook;
  // Without a hook the unknown word becomes an error that the caller can see.
  noHook.app.commandNotFound = nullptr;
  auto st = noHook.Run({"lsit"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "No help topic for 'lsit'");
}

TEST(ParserRun, BadInputNeverCrashes) {
  {  // no arguments at all: not even the program-name position
    TestApp t;
    // Calls the application directly because TestApp::Run() would insert the namespace word. An
    // empty list has to show the application help.
    ASSERT_TRUE(t.app.Run(TestApp::kProgram, {}).has_value());
    EXPECT_TRUE(t.out.str().starts_with("NAME:\n   zoltcloud catalog\n"));
  }
  // 1 << 20 makes a word of 1,048,576 characters, used below as argument, flag value, command name
  // and flag name; it must come back uncut in each place.
  const std::string huge(1 << 20, 'x');
  {
    TestApp t;
    ASSERT_TRUE(t.Run({"get", huge, "--catalog", huge}).has_value());
    EXPECT_EQ(t.seen.catalog, huge);
    EXPECT_EQ(t.seen.args, V{huge});
  }
  {
    TestApp t;
    ASSERT_TRUE(t.Run({huge}).has_value());
    EXPECT_EQ(t.notFound, V{"zoltcloud catalog " + huge});
  }
  {
    TestApp t;
    auto st = t.Run({"get", "--" + huge});
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message, "flag provided but not defined: -" + huge);
  }
  // The bytes 0xff and 0xfe do not occur in UTF-8, and 0xc3 opens a sequence that is not
  // continued. The parser has to pass such text on byte for byte, in values as well as in error
  // messages.
  const std::string invalid = "\xff\xfe\xc3";
  {
    TestApp t;
    auto st = t.Run({"get", "--" + invalid});
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message, "flag provided but not defined: -" + invalid);
  }
  {
    TestApp t;
    ASSERT_TRUE(t.Run({"get", invalid, "-c", invalid}).has_value());
    EXPECT_EQ(t.seen.catalog, invalid);
  }
}

}  // namespace
}  // namespace kt::cli
