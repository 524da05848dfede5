// Help layouts of the parser: command help, level help, application help.
#include <gtest/gtest.h>

#include "parser_fixture.h"
#include "plugin/cli/columns.h"
#include "plugin/cli/help.h"

namespace kt::cli {
namespace {

using testing::TestApp;

// Compared whole, down to the line of three spaces at the end. The option texts start two columns
// after the widest flag, "--catalog value, -c value" with 25 characters, so the 14 characters of
// "--zipurl value" are followed by 13 spaces.
const char* kCreateHelp =
    "NAME:\n"
    "   zoltcloud catalog offering create - zoltcloud catalog offering create --catalog CATALOG [--include-config] "
    "[--zipurl ZIPURL]\n"
    "\n"
    "USAGE:\n"
    "   zoltcloud catalog offering create [command options] [arguments...]\n"
    "\n"
    "DESCRIPTION:\n"
    "   Create an offering.\n"
    "\n"
    "OPTIONS:\n"
    "   --catalog value, -c value  Specify the catalog name or ID.\n"
    "   --zipurl value             Provide a \".tgz\" file containing the offering.\n"
    "   --include-config           Optional: If provided, then all configurations values will be included.\n"
    "   \n";

// The hidden "list" command is absent although it shares a category with "search". Commands
// without a category come first, together with the built-in help entry, and each category then
// follows with a deeper indent and its own column width.
const char* kOfferingLevelHelp =
    "NAME:\n"
    "   zoltcloud catalog offering - View and Modify offering.\n"
    "\n"
    "USAGE:\n"
    "   zoltcloud catalog offering command [command options] [arguments...]\n"
    "\n"
    "COMMANDS:\n"
    "   create   zoltcloud catalog offering create --catalog CATALOG [--include-config] [--zipurl ZIPURL]\n"
    "   noop     zoltcloud catalog offering noop\n"
    "   help, h  Shows a list of commands or help for one command\n"
    "\n"
    "   Information Category:\n"
    "     search  zoltcloud catalog offering search\n"
    "\n"
    "OPTIONS:\n"
    "   --help, -h  show help\n"
    "   \n";

// NAME shows the application's name, while USAGE shows the last part of the program path. The
// categories that differ by case stay separate, "secret" is left out because it is hidden, and
// "offering" has nothing after its name because it sets no usage text. Unlike the other layouts
// with options, this one does not end in a line of three spaces.
const char* kAppHelp =
    "NAME:\n"
    "   zoltcloud catalog\n"
    "\n"
    "USAGE:\n"
    "   orbisel [global options] command [command options] [arguments...]\n"
    "\n"
    "VERSION:\n"
    "   0.0.0\n"
    "\n"
    "DESCRIPTION:\n"
    "   Manage Zolt Cloud Catalogs.\n"
    "\n"
    "COMMANDS:\n"
    "   ktsearch  zoltcloud catalog search <QUERY>\n"
    "   help, h   Shows a list of commands or help for one command\n"
    "\n"
    "   Catalog Management Commands:\n"
    "     get  zoltcloud catalog get [--catalog CATALOG] [--public]\n"
    "\n"
    "   catalog Management Commands:\n"
    "     delete  zoltcloud catalog delete --catalog CATALOG\n"
    "\n"
    "   Offering Management Commands:\n"
    "     offering  \n"
    "\n"
    "GLOBAL OPTIONS:\n"
    "   --help, -h     show help\n"
    "   --version, -v  print the version\n";

// A command directly under the application is named after the program, "orbisel get", where a
// nested one carries the full "zoltcloud catalog offering" path. The CATEGORY part appears because
// this command sets one.
const char* kGetHelp =
    "NAME:\n"
    "   orbisel get - zoltcloud catalog get [--catalog CATALOG] [--public]\n"
    "\n"
    "USAGE:\n"
    "   orbisel get [command options] [arguments...]\n"
    "\n"
    "CATEGORY:\n"
    "   Catalog Management Commands\n"
    "\n"
    "DESCRIPTION:\n"
    "   Get catalog details\n"
    "\n"
    "OPTIONS:\n"
    "   --catalog value, -c value  Specify the catalog name or ID.\n"
    "   --public                   Optional: Choose to interact with the public catalog instead of your private "
    "catalogs.\n"
    "   \n";

// The arguments leave out the namespace word, which TestApp::Run() puts in front.
struct HelpCase {
  std::vector<std::string> args;
  const char* expected;
};

// Help can be asked for by switch, by the help word or by naming a group alone, and each way must
// give the same text for the same target. In {"-h", "offering"} the switch stands before the
// command word, so it belongs to the application and "offering" is not looked at.
TEST(ParserHelp, LayoutsForEveryWayOfAsking) {
  const HelpCase cases[] = {
      {{"offering", "create", "--help"}, kCreateHelp},
      {{"offering", "create", "-h"}, kCreateHelp},
      {{"offering", "help", "create"}, kCreateHelp},
      {{"offering", "h", "create"}, kCreateHelp},
      {{"offering"}, kOfferingLevelHelp},
      {{"offering", "--help"}, kOfferingLevelHelp},
      {{"offering", "help"}, kOfferingLevelHelp},
      {{}, kAppHelp},
      {{"help"}, kAppHelp},
      {{"--help"}, kAppHelp},
      {{"-h", "offering"}, kAppHelp},
      {{"get", "--help"}, kGetHelp},
      {{"help", "get"}, kGetHelp},
  };
  for (const auto& c : cases) {
    // A new application for each case, because the output stream and the record of the last action
    // would otherwise carry over.
    TestApp t;
    auto st = t.Run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_TRUE(st.has_value()) << joined;
    EXPECT_EQ(t.out.str(), c.expected) << joined;
    // Asking for help must not run the command's action, even when the command has one.
    EXPECT_FALSE(t.seen.ran) << joined;
  }
}

// The command has no flags, so the layout drops both the OPTIONS part and the words "[command
// options]" from the usage line.
TEST(ParserHelp, LeafWithoutActionShowsItsHelpAndSucceeds) {
  TestApp t;
  ASSERT_TRUE(t.Run({"offering", "noop"}).has_value());
  EXPECT_EQ(t.out.str(),
            "NAME:\n   zoltcloud catalog offering noop - zoltcloud catalog offering noop\n\n"
            "USAGE:\n   zoltcloud catalog offering noop [arguments...]\n\n"
            "DESCRIPTION:\n   Does nothing.\n");
}

// The help command names its own argument, so "[command]" stands where other commands show
// "[arguments...]". With no description set, that part is missing too.
TEST(ParserHelp, HelpCommandHelpShowsItsArgumentText) {
  TestApp t;
  ASSERT_TRUE(t.Run({"help", "help"}).has_value());
  EXPECT_EQ(t.out.str(),
            "NAME:\n   orbisel help - Shows a list of commands or help for one command\n\n"
            "USAGE:\n   orbisel help [command]\n");
}

TEST(ParserHelp, VersionSwitchOnlyAtTheNamespaceLevel) {
  TestApp t;
  ASSERT_TRUE(t.Run({"--version"}).has_value());
  EXPECT_EQ(t.out.str(), "zoltcloud catalog version 0.0.0\n");

  // One level down the switch is not defined, so it fails as an unknown flag instead of printing a
  // version. The message shows one dash though two were typed.
  TestApp level;
  auto st = level.Run({"offering", "--version"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "flag provided but not defined: -version");
}

TEST(ParserHelp, HelpWriteFailureIsReported) {
  TestApp t;
  // With badbit set each write to the stream fails. The bare group would otherwise print its help
  // and succeed, so the error can only come from the output.
  t.out.setstate(std::ios::badbit);
  auto st = t.Run({"offering"});
  ASSERT_FALSE(st.has_value());
}

TEST(ParserHelp, CategoriesSortWithoutRegardToCaseUnnamedFirst) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Only ASCII letters are folded: "alpha" sorts before "Beta", but "éa" does not sort before
  // "Éb", as it would if é and É counted as equal. Names equal after folding are ordered by their
  // bytes, which puts "Catalog" before "catalog" and keeps the order strict.
  const Case cases[] = {
      {"", "Alpha", true},           {"alpha", "Beta", true},   {"Beta", "alpha", false},
      {"Catalog", "catalog", true},  {"catalog", "Catalog", false}, {"abc", "abcd", true},
      {"Élan", "zeta", false},       {"éa", "Éb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CategoryLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(ParserHelp, FlagLines) {
  // The tab marks the column break that AlignColumns() later turns into spaces. Blanks around the
  // usage text are trimmed, and the names may be separated by a comma without a space.
  EXPECT_EQ(FlagLine(testing::StringFlag("region,r", "  regions. ")), "--region value, -r value\tregions.");
  // A switch takes no argument, so its name is not followed by "value".
  EXPECT_EQ(FlagLine(testing::Switch("global", "scope")), "--global\tscope");
  Flag withDefault = testing::StringFlag("type", "kind");
  // A value set on the flag beforehand acts as its default and is appended to the usage text in
  // quotes.
  withDefault.value = "services";
  EXPECT_EQ(FlagLine(withDefault), "--type value\tkind (default: \"services\")");
}

TEST(ColumnWriter, AlignsEachRunOfLinesSeparately) {
  // A cell is padded to the widest in its run plus two. "longer" has 6 characters, so the second
  // column starts after 8; the line without a tab ends that run, and "zz" starts afresh with a
  // column after 4.
  EXPECT_EQ(AlignColumns("a\tx\nlonger\ty\nbreak\nzz\tw\n"), "a       x\nlonger  y\nbreak\nzz  w\n");
  // Widths count characters, not bytes.
  EXPECT_EQ(AlignColumns("é\tx\nab\ty"), "é   x\nab  y");
  EXPECT_EQ(AlignColumns(""), "");
  EXPECT_EQ(AlignColumns("no tabs\n"), "no tabs\n");
  // A second column is aligned within the lines that have one.
  EXPECT_EQ(AlignColumns("a\tb\tc\naa\tbbb\tc\nx\ty\n"), "a   b    c\naa  bbb  c\nx   y\n");
}

}  // namespace
}  // namespace kt::cli
