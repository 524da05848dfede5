/*
 * Follows the command tree from its declaration to the form the host receives.
 * kt::commands::CLICommands builds the nodes, kt::prep::CLICommands orders them for the command
 * line, and GetPluginCommandDefinition flattens them into namespaces and commands. The behavior
 * level read from KT_BETA_VERSION decides which of two equivalent commands is hidden, so tests
 * that depend on it set the variable before they build a tree. The remaining tests check the
 * sorter and the stage marker on commands made by hand.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "plugin/commands/registry.h"
#include "plugin/framework/behavior.h"
#include "plugin/framework/prep.h"
#include "plugin/framework/registration.h"

namespace {

using kt::behavior::CommandBehavior;
using kt::cli::Command;
using kt::cli::CommandPtr;

// Holds an environment variable at a value, or unset when the value is null, until the end of the
// scope and then restores what was there before. The name is kept as a pointer and not copied, so
// it must outlive the object, as the literals used here do.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer that
    // getenv returned. An empty old_ means that the variable was not set, and the destructor then
    // removes it again.
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Behavior, LevelOfVersionTexts) {
  // The mapping is not a numeric comparison. "0.3.7" goes down to 0.2 and "1.5" to 1.0, but
  // "0.5.2" gives 0.1 and not 0.4. "0.20" is not read as 0.2, nor "10" as 1, and trailing letters
  // as in "1x" also lead to 0.1.
  struct Case {
    const char* text;
    const char* level;
  } cases[] = {{"", "0.1"},     {"0.5.2", "0.1"}, {"0.20", "0.1"}, {"10", "0.1"},  {"0.2", "0.2"},
               {"0.3.7", "0.2"}, {"0.4", "0.4"},   {"0.4.1", "0.4"}, {"1", "1.0"},   {"1.5", "1.0"},
               {"2", "2.0"},     {"2.0.1", "2.0"}, {"0.3x", "0.1"},  {"1x", "0.1"}};
  for (const auto& c : cases) EXPECT_EQ(kt::behavior::String(kt::behavior::New(c.text)), c.level) << c.text;
  // A value outside the enumeration has no text and must throw, not return something that looks
  // like a level.
  EXPECT_THROW(kt::behavior::String(static_cast<CommandBehavior>(7)), sdk::FatalError);
}

TEST(Behavior, EffectiveLevelIsTheLargerOfEnvironmentAndOwnLevel) {
  ScopedEnv env("KT_BETA_VERSION", "0.4.1");
  EXPECT_EQ(kt::behavior::PluginCommandBehavior(), CommandBehavior::Level0_4);
  // The second guard covers the first one. They are destroyed in reverse order, so "0.4.1" comes
  // back first and then the original value.
  ScopedEnv low("KT_BETA_VERSION", "0.20");
  EXPECT_EQ(kt::behavior::PluginCommandBehavior(), CommandBehavior::Level0_1);
}

// Looks through one level only and returns null when nothing matches. Nested commands are found by
// calling it again on the group's subcommands.
CommandPtr Find(const std::vector<CommandPtr>& list, const std::string& name) {
  for (const auto& c : list)
    if (c->name == name) return c;
  return nullptr;
}

TEST(Tree, RegistrationOrderAndSortedTopLevel) {
  ScopedEnv env("KT_BETA_VERSION", nullptr);
  auto tree = kt::commands::CLICommands();
  std::vector<std::string> names;
  for (const auto& c : tree) names.push_back(c->name);
  // This is the order of registration. The prepared list below is sorted by name, with "offering"
  // ahead of "offerings" because a prefix sorts first.
  EXPECT_EQ(names, (std::vector<std::string>{"create", "delete", "list", "get", "ktsearch", "offerings", "offering",
                                             "filter"}));
  auto prepared = kt::prep::CLICommands(false, tree);
  names.clear();
  for (const auto& c : prepared) names.push_back(c->name);
  EXPECT_EQ(names, (std::vector<std::string>{"create", "delete", "filter", "get", "ktsearch", "list", "offering",
                                             "offerings"}));
  auto offering = Find(tree, "offering");
  ASSERT_TRUE(offering);
  EXPECT_EQ(offering->subcommands.size(), 22u);
  EXPECT_EQ(Find(tree, "filter")->subcommands.size(), 4u);
}

// A leaf without an action would print its help and succeed without doing
// anything; every declared leaf carries one, groups none.
void ExpectActions(const CommandPtr& c, const std::string& path) {
  // A node without subcommands counts as a leaf. The path grows with each level, for example
  // "offering create", so a failure names the exact command.
  if (c->subcommands.empty()) {
    EXPECT_TRUE(static_cast<bool>(c->action)) << path;
    return;
  }
  EXPECT_FALSE(static_cast<bool>(c->action)) << path;
  for (const auto& sub : c->subcommands) ExpectActions(sub, path + " " + sub->name);
}

TEST(Tree, EveryLeafCarriesItsAction) {
  for (const auto& c : kt::commands::CLICommands()) ExpectActions(c, c->name);
}

TEST(Tree, PluralCopyVisibilityFollowsTheLevel) {
  // In each case exactly one of "offering list" and "offerings" is hidden: the plural form shows
  // when the variable is unset or "0.2", the nested one at "0.4.1" and "1".
  struct Case {
    const char* beta;
    bool listHidden;
    bool pluralHidden;
  } cases[] = {{nullptr, true, false}, {"0.2", true, false}, {"0.4.1", false, true}, {"1", false, true}};
  for (const auto& c : cases) {
    // The guard has to come before the tree, which is built anew in each round, because the hidden
    // marks depend on the level in force at that time.
    ScopedEnv env("KT_BETA_VERSION", c.beta);
    auto tree = kt::commands::CLICommands();
    auto list = Find(Find(tree, "offering")->subcommands, "list");
    auto plural = Find(tree, "offerings");
    ASSERT_TRUE(list && plural);
    EXPECT_EQ(list->hidden, c.listHidden) << (c.beta ? c.beta : "unset");
    EXPECT_EQ(plural->hidden, c.pluralHidden) << (c.beta ? c.beta : "unset");
    // The plural command has to offer the same flags and description as the nested list, so a flag
    // added to only one of them fails here.
    EXPECT_EQ(plural->flags.size(), list->flags.size());
    EXPECT_EQ(plural->description, list->description);
  }
}

TEST(Tree, NameSorterPutsHelpLast) {
  std::vector<CommandPtr> list;
  for (const char* n : {"offerings", "help", "filter", "offering", "get"}) {
    auto c = std::make_shared<Command>();
    c->name = n;
    list.push_back(c);
  }
  kt::registration::SortByName(list);
  std::vector<std::string> names;
  for (const auto& c : list) names.push_back(c->name);
  // Plain name order would put "help" between "get" and "offering"; the sorter moves it behind all
  // the others.
  EXPECT_EQ(names, (std::vector<std::string>{"filter", "get", "offering", "offerings", "help"}));
}

TEST(Stage, MarkerInTheCategory) {
  struct Case {
    const char* category;
    const char* stage;
    const char* categoryAfter;
    const char* descriptionAfter;
  } cases[] = {
      {"::beta::Catalog Management Commands", "beta", "Catalog Management Commands", "[Beta] text"},
      {"::Beta::Catalog Management Commands", "Beta", "Catalog Management Commands", "text"},
      {"::experimental::X", "experimental", "X", "[Experimental] text"},
      {":beta::X", "", ":beta::X", "text"},
      {":: beta::X", "", ":: beta::X", "text"},
      {"Plain", "", "Plain", "text"},
  };
  // Each case uses two commands because both functions strip the marker from the category they are
  // given. "Beta" shows where they part: the marker is removed and returned as written, but only
  // the lower-case form puts "[Beta]" before the description. With a single leading colon or a
  // space after the colons, nothing is changed.
  for (const auto& c : cases) {
    Command forHost;
    forHost.category = c.category;
    EXPECT_EQ(kt::prep::removeStagePrefix(forHost), c.stage) << c.category;
    EXPECT_EQ(forHost.category, c.categoryAfter) << c.category;
    Command forHelp;
    forHelp.category = c.category;
    forHelp.description = "text";
    kt::prep::annotateDescription(forHelp);
    EXPECT_EQ(forHelp.description, c.descriptionAfter) << c.category;
    EXPECT_EQ(forHelp.category, c.categoryAfter) << c.category;
  }
}

TEST(Definition, NamespacesAfterTheirInnerGroupsAndCommandsDepthFirst) {
  ScopedEnv env("KT_BETA_VERSION", nullptr);
  auto def = kt::prep::GetPluginCommandDefinition(kt::commands::CLICommands());
  std::vector<std::string> ns;
  for (const auto& n : def.namespaces) ns.push_back(n.Name);
  // A group comes after the groups inside it, so the outermost "catalog" is last. It is not a node
  // of the tree passed in but is added by the definition.
  EXPECT_EQ(ns, (std::vector<std::string>{"catalog filter", "catalog offering", "catalog"}));
  EXPECT_EQ(def.namespaces[0].Description, "View and Modify account and catalog filters.");
  EXPECT_EQ(def.namespaces[2].Description, "Manage Zolt Cloud Kantile Catalogs and Offerings.");

  std::vector<std::string> cmds;
  for (const auto& c : def.commands) cmds.push_back(c.Namespace + "/" + c.Name);
  // The 32 commands are six top-level leaves, 4 under "filter" and 22 under "offering". Top-level
  // entries are visited in name order and a group's leaves in registration order, so "offering"
  // fills indexes 9 to 30 and "offerings" ends the list at 31.
  ASSERT_EQ(cmds.size(), 32u);
  EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 9),
            (std::vector<std::string>{"catalog/create", "catalog/delete", "catalog filter/get", "catalog filter/options",
                                      "catalog filter/delete", "catalog filter/create", "catalog/get",
                                      "catalog/ktsearch", "catalog/list"}));
  EXPECT_EQ(cmds[9], "catalog offering/create");
  EXPECT_EQ(cmds[30], "catalog offering/category-options");
  EXPECT_EQ(cmds[31], "catalog/offerings");

  // Flags in registration order, name strings verbatim, switches without a value.
  const auto& create = def.commands[0];
  // Flags is optional and is dereferenced right below, so a missing list has to end the test here.
  ASSERT_TRUE(create.Flags);
  EXPECT_EQ((*create.Flags)[0].Name, "name, n");
  EXPECT_EQ((*create.Flags)[1].Name, "description");
  EXPECT_EQ(create.Usage, "zoltcloud catalog create --name NAME [--description DESCRIPTION]");
  const auto& search = def.commands[7];
  // Each variable turns true only if the flag is found and also takes a value, so one check covers
  // both.
  bool sawRegion = false, sawPrice = false;
  for (const auto& f : *search.Flags) {
    if (f.Name == "region,r") sawRegion = f.HasValue;
    if (f.Name == "price, p") sawPrice = f.HasValue;
    if (f.Name == "global" || f.Name == "reverse") {
      EXPECT_FALSE(f.HasValue) << f.Name;
    }
  }
  EXPECT_TRUE(sawRegion);
  EXPECT_TRUE(sawPrice);
  // The host sees both the list command and its plural copy, neither hidden.
  for (const auto& c : def.commands) EXPECT_FALSE(c.Hidden) << c.Name;
}

}  // namespace
