/*
 * Checks how usage lines are put together from a command's flags. sortFlags fixes the order,
 * formatFlag writes one flag with its placeholder, and usageDecorator joins the pieces behind the
 * command path and stores the line in the command. The first test compares the lines of the real
 * tree after kt::prep::CLICommands has prepared it. The others use small commands made by hand, so
 * that each rule can be seen alone.
 */
#include <gtest/gtest.h>

#include <map>

#include "plugin/framework/prep.h"
#include "plugin/commands/registry.h"
#include "plugin/framework/usage.h"
#include "sdk/terminal/color.h"

namespace {

using kt::cli::Command;
using kt::cli::Flag;
using kt::cli::FlagKind;

// Sets nothing but the name, so the flag is a visible, optional one that takes a value.
Flag Str(const char* name) {
  Flag f;
  f.name = name;
  return f;
}
// Builds a flag with the extended fields. An empty target leaves the placeholder to be taken from
// the name, and an empty group means that the flag belongs to no exclusive set.
Flag Ext(const char* name, bool require, bool repeat, std::string group, std::string target = {},
         FlagKind kind = FlagKind::String) {
  Flag f;
  f.kind = kind;
  f.name = name;
  f.extended = true;
  f.require = require;
  f.repeat = repeat;
  f.groupID = std::move(group);
  f.targetName = std::move(target);
  return f;
}

// Every leaf's usage line of the real tree, keyed by its path.
std::map<std::string, std::string> UsageLines() {
  std::map<std::string, std::string> out;
  auto tree = kt::prep::CLICommands(false, kt::commands::CLICommands());
  for (const auto& c : tree) {
    if (c->subcommands.empty()) out[c->name] = c->usage;
    for (const auto& s : c->subcommands) out[c->name + " " + s->name] = s->usage;
  }
  return out;
}

TEST(UsageLines, EveryLeafOfTheTreeHasItsExactLine) {
  // Composed lines list required flags first and then optional ones in brackets, each part in name
  // order. The "ktsearch" line follows neither rule and even names the command "search": its text
  // is given at registration and kept as it is. A new or renamed flag on a listed command needs
  // its line updated here.
  const std::map<std::string, std::string> want = {
      {"create", "zoltcloud catalog create --name NAME [--description DESCRIPTION]"},
      {"delete", "zoltcloud catalog delete --catalog CATALOG"},
      {"list", "zoltcloud catalog list [--output OUTPUT]"},
      {"get", "zoltcloud catalog get [--catalog CATALOG] [--output OUTPUT] [--public]"},
      {"filter get", "zoltcloud catalog filter get [--catalog CATALOG] [--output OUTPUT]"},
      {"filter options", "zoltcloud catalog filter options [--output OUTPUT]"},
      {"filter delete", "zoltcloud catalog filter delete [--catalog CATALOG]"},
      {"filter create",
       "zoltcloud catalog filter create [--catalog CATALOG] [--category CATEGORY] [--compliance COMPLIANCE] "
       "[--deployment-target TARGET] [--exclude-list LIST] [--include-all ALL] [--include-list LIST] "
       "[--offering-format FORMAT] [--pricing-plan PLAN] [--provider PROVIDER] [--release RELEASE] [--type TYPE]"},
      {"offering create", "zoltcloud catalog offering create --catalog CATALOG [--include-config] [--zipurl ZIPURL]"},
      {"offering delete", "zoltcloud catalog offering delete --catalog CATALOG --offering OFFERING"},
      {"offering import-version",
       "zoltcloud catalog offering import-version --catalog CATALOG --offering OFFERING [--include-config] "
       "[--target-version VERSION] [--zipurl ZIPURL]"},
      {"offering get", "zoltcloud catalog offering get --catalog CATALOG --offering OFFERING [--output OUTPUT]"},
      {"offering preinstall",
       "zoltcloud catalog offering preinstall [--cluster CLUSTER] [--namespace NAMESPACE] [--version-locator LOCATOR]"},
      {"offering preinstall-status",
       "zoltcloud catalog offering preinstall-status [--cluster CLUSTER] [--namespace NAMESPACE] [--output OUTPUT] "
       "[--version-locator LOCATOR]"},
      {"offering validate",
       "zoltcloud catalog offering validate [--cluster CLUSTER] [--namespace NAMESPACE] [--override-values VALUES] "
       "[--version-locator LOCATOR] [--workspace-name NAME] [--workspace-tags TAGS]"},
      {"offering validate-status", "zoltcloud catalog offering validate-status [--output OUTPUT] [--version-locator LOCATOR]"},
      {"offering publish-to-account", "zoltcloud catalog offering publish-to-account [--version-locator LOCATOR]"},
      {"offering publish-to-zolt", "zoltcloud catalog offering publish-to-zolt [--version-locator LOCATOR]"},
      {"offering publish-to-public", "zoltcloud catalog offering publish-to-public [--version-locator LOCATOR]"},
      {"offering deprecate", "zoltcloud catalog offering deprecate [--version-locator LOCATOR]"},
      {"offering restore", "zoltcloud catalog offering restore [--version-locator LOCATOR]"},
      {"offering list", "zoltcloud catalog offering list --catalog CATALOG [--output OUTPUT]"},
      {"offering search",
       "zoltcloud catalog offering search [--catalog CATALOG] [--offering OFFERING] [--output OUTPUT] [--version VERSION]"},
      {"offering create-draft", "zoltcloud catalog offering create-draft [--version-locator LOCATOR]"},
      {"offering merge-draft", "zoltcloud catalog offering merge-draft [--version-locator LOCATOR]"},
      {"offering refresh-version",
       "zoltcloud catalog offering refresh-version [--include-config] [--version-locator LOCATOR] [--zipurl ZIPURL]"},
      {"offering delete-version", "zoltcloud catalog offering delete-version [--version-locator LOCATOR]"},
      {"offering categories",
       "zoltcloud catalog offering categories --catalog CATALOG --offering OFFERING [--output OUTPUT]"},
      {"offering add-category",
       "zoltcloud catalog offering add-category --catalog CATALOG --category CATEGORY --offering OFFERING"},
      {"offering category-options", "zoltcloud catalog offering category-options [--output OUTPUT]"},
      {"offerings", "zoltcloud catalog offerings --catalog CATALOG [--output OUTPUT]"},
      {"ktsearch",
       "zoltcloud catalog search <QUERY> [--catalog CATALOG] [--type TYPE] [-r, --region REGION] [-k, --kind KIND] "
       "[--fields FIELDS] [-p, --price PRICE] [-t, --tag TAG] [--sort-by PROPERTY] [--col COLUMNS] [--reverse] "
       "[--output TYPE] [--global]"},
  };
  auto got = UsageLines();
  for (const auto& [path, line] : want) {
    // The key is checked first because operator[] on a map would insert an empty line for a
    // missing path, and the failure would then look like a wrong text.
    ASSERT_TRUE(got.count(path)) << path;
    EXPECT_EQ(got[path], line) << path;
  }
  // Groups get no usage line of their own.
  EXPECT_EQ(got["offering"], "");
  EXPECT_EQ(got["filter"], "");
}

TEST(FormatFlag, PlaceholderFromTheLastWordOfTheLongName) {
  // The alias after the comma is dropped, and the placeholder is what follows the last hyphen:
  // "version-locator, vl" gives LOCATOR. A one-letter name gets a single dash. A target name
  // replaces the derived word, except for a Bool flag, which takes no value and so shows no
  // placeholder at all.
  struct Case {
    Flag flag;
    std::string want;
  } cases[] = {
      {Str("catalog, c"), "--catalog CATALOG"},
      {Str("version-locator, vl"), "--version-locator LOCATOR"},
      {Str("sort-by"), "--sort-by BY"},
      {Str("x"), "-x X"},
      {Ext("output", false, false, "", "TYPE"), "--output TYPE"},
      {Ext("include-config", false, false, "", "IGNORED", FlagKind::Bool), "--include-config"},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::usage::formatFlag(c.flag), c.want) << c.flag.name;
}

TEST(UsageDecorator, RequiredRepeatableAndExclusiveGroups) {
  Command c;
  c.name = "example";
  // The flags are listed out of order on purpose. The line must show required flags, then optional
  // ones, then the exclusive set in parentheses. A repeatable flag ends in dots, and one that is
  // also required appears once plainly and again in brackets. The one-word groups "alt1" and
  // "alt2" are alternatives of the same set.
  c.flags = {Str("output"), Ext("b", false, false, "alt2"), Ext("catalog, c", true, false, ""),
             Ext("a", false, false, "alt1"), Ext("tag, t", false, true, ""), Ext("label", true, true, "")};
  Flag hidden = Str("secret");
  // A hidden flag must leave no trace in the line, so "secret" does not appear in the expected
  // text.
  hidden.hidden = true;
  c.flags.push_back(hidden);
  kt::usage::usageDecorator(c, {});
  EXPECT_EQ(c.usage,
            "zoltcloud catalog example --catalog CATALOG --label LABEL [--label LABEL ...] [--output OUTPUT] "
            "[--tag TAG ...] (-a A | -b B)");

  // A usage text that is already present is left alone, whatever path is passed.
  Command keep;
  keep.name = "fixed";
  keep.usage = "given at registration";
  kt::usage::usageDecorator(keep, {"offering"});
  EXPECT_EQ(keep.usage, "given at registration");
}

TEST(UsageDecorator, NamedSetsAndAlternativesWithSeveralFlags) {
  Command c;
  c.name = "pick";
  // In a two-word group the first word names the set and the second the alternative, so "where"
  // and "who" become separate parentheses. Flags with the same two words belong together: az and
  // zone form one alternative. It stands before region because alternatives follow the sorted
  // flags, and az sorts first.
  c.flags = {Ext("zone", false, false, "where zone"), Ext("region", false, false, "where region"),
             Ext("az", false, false, "where zone"), Ext("id", false, false, "who id"),
             Ext("name", false, false, "who name")};
  // The path passed in goes between "zoltcloud catalog" and the command's name.
  kt::usage::usageDecorator(c, {"group"});
  EXPECT_EQ(c.usage, "zoltcloud catalog group pick (--az AZ --zone ZONE | --region REGION) (--id ID | --name NAME)");
}

TEST(UsageDecorator, ASetWithOneAlternativeIsADefinitionError) {
  Command c;
  c.name = "bad";
  // Both flags carry the same group, so the set has one alternative and there is nothing to choose
  // between.
  c.flags = {Ext("a", false, false, "only"), Ext("b", false, false, "only")};
  // The exception is caught by hand because its message is compared too, including the two spaces
  // before the parenthesis. FAIL returns from the test and throws nothing itself, so it cannot end
  // up in the handler.
  try {
    kt::usage::usageDecorator(c, {});
    FAIL() << "expected a definition error";
  } catch (const sdk::FatalError& e) {
    EXPECT_STREQ(e.what(), "Exclusive flag group must have at least two distinct groups:  (-a A -b B)");
  }
}

TEST(SortFlags, RequiredCatalogBeforeOfferingAndCatalogBeforeCategory) {
  std::vector<Flag> flags = {Ext("offering, o", true, false, ""), Ext("category", true, false, ""),
                             Ext("catalog, c", true, false, ""), Str("output")};
  // The vector is sorted in place. "catalog" and "category" first differ in their fourth letter,
  // where "a" comes before "e", and the optional "output" stays behind the three required flags.
  kt::usage::sortFlags(flags);
  ASSERT_EQ(flags.size(), 4u);
  EXPECT_EQ(flags[0].name, "catalog, c");
  EXPECT_EQ(flags[1].name, "category");
  EXPECT_EQ(flags[2].name, "offering, o");
  EXPECT_EQ(flags[3].name, "output");
}

}  // namespace
