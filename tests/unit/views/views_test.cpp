/*
 * Checks how catalogs, offerings and versions are turned into tables and trees. The lower tests
 * cover the tree connectors and the labels for states, kinds and times; the later ones build
 * models, print them through the catalog views and compare the text or the nodes. Some compare
 * whole output with its padding, others trim the lines first where only the structure matters.
 * Colours are off at the start of each test, and the last test switches them itself.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lines.h"
#include "plugin/views/catalog_views.h"
#include "plugin/views/tree_table.h"
#include "sdk/terminal/color.h"

namespace {

using kt::views::Node;

class Views : public ::testing::Test {
 protected:
  void SetUp() override { sdk::terminal::SetColorsEnabledForTesting(false); }
};

// Every printed line with its trailing blanks removed.
std::vector<std::string> Lines(const std::string& text) { return testsupport::TrimmedLines(text); }

TEST_F(Views, TreeConnectorsFollowUnfinishedLevels) {
  // T has children A and B; A has X (with child P), B has Y (with child Q).
  Node tree{{"T"},
            {Node{{"A"}, {Node{{"X"}, {Node{{"P"}, {}}}}}}, Node{{"B"}, {Node{{"Y"}, {Node{{"Q"}, {}}}}}}}};
  std::ostringstream out;
  kt::views::TreeTable t(out, {"Name"});
  t.Add(tree);
  // A child without any data still gets its connector, so a bare "|__" is expected under U.
  t.Add(Node{{"U"}, {Node{{}, {}}}});
  // X shows as "|  |__X" because B is still to come below T, so the bar in the first column goes
  // on; under B, which is last, that column is blank.
  t.Print();
  // Below a finished level (X is A's last child, B is T's last child) that
  // level's column is blank.
  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"Name", "T", "|__A", "|  |__X", "|     |__P", "|__B",
                                                        "   |__Y", "      |__Q", "U", "|__"}));
}

TEST_F(Views, TreeRowsFillOnlyTheGivenColumns) {
  std::ostringstream out;
  kt::views::TreeTable t(out, {"A", "B", "C"});
  t.Add(Node{{"one", "two", "three"}, {Node{{"x"}, {}}}});
  t.Print();
  // The connector counts towards the width: "|__x" has four characters, so the first column takes
  // seven with its three blanks. The child has one value, and no padding is written for the two
  // columns it lacks.
  EXPECT_EQ(out.str(), "A      B     C   \none    two   three   \n|__x   \n");
}

kt::models::Version Ver(const char* id, const char* text, const char* state) {
  kt::models::Version v;
  v.ID = id;
  v.Version = text;
  v.State.Current = state;
  // A marker that the views must not print: they put the locator together from the catalog and
  // version IDs instead.
  v.VersionLocator = "ignored.value";
  return v;
}

TEST_F(Views, StateKindAndTimeLabels) {
  struct Case {
    const char* state;
    const char* label;
  } cases[] = {{"zolt-published", "Published to Zolters"},
               {"public-published", "Published to public"},
               {"account-published", "Published to account"},
               {"draft", "Draft"},
               {"in-review", "In-Review"},
               {"new version_two", "New Version_two"},
               {"", ""},
               {"ünïcode état", "Ünïcode État"}};
  // Known states have fixed labels. Other text gets a capital at the start of each word, where a
  // blank or a hyphen begins a new word but an underscore does not; letters outside ASCII are
  // raised too.
  for (const auto& c : cases) EXPECT_EQ(kt::views::StateLabel(c.state), c.label) << c.state;
  EXPECT_EQ(kt::views::KindLabel("kbx"), "Kubernetes");
  EXPECT_EQ(kt::views::KindLabel("ocx"), "OpenShift");
  // An unknown kind has an empty label, not its raw name.
  EXPECT_EQ(kt::views::KindLabel("terraform"), "");

  // A default time is printed as the first moment of year 1, not as an empty string.
  EXPECT_EQ(kt::views::FormatTime(kt::models::Time()), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(kt::views::FormatTime(*kt::models::Time::Parse("2021-03-04T10:15:00.250Z")),
            "2021-03-04 10:15:00.25 +0000 UTC");
  // An offset without a zone name is printed twice, the second time in the place where UTC times
  // show "UTC". Fractions lose their trailing zeros, so .250 becomes .25 above.
  EXPECT_EQ(kt::views::FormatTime(*kt::models::Time::Parse("2021-03-04T10:15:07+05:30")),
            "2021-03-04 10:15:07 +0530 +0530");
  EXPECT_EQ(kt::views::FormatTime(*kt::models::Time::Parse("2021-03-04T10:15:07.000000001-08:00")),
            "2021-03-04 10:15:07.000000001 -0800 -0800");
}

TEST_F(Views, CatalogListWithPlaceholderDescriptionAndTrailingRow) {
  kt::models::Catalog a;
  a.Label = "Sales";
  a.ID = "c1";
  a.ShortDescription = kt::views::kEmptyDescription;
  a.Updated = *kt::models::Time::Parse("2021-03-04T10:15:00Z");
  kt::models::Catalog b = a;
  b.Label = "Ops";
  b.ID = "c22";
  // Only a description equal to the placeholder is blanked. With an "x" in front it is ordinary
  // text and must be printed in full.
  b.ShortDescription = std::string("x") + kt::views::kEmptyDescription;
  std::ostringstream out;
  auto table = sdk::terminal::NewTable(out, {"Name", "ID", "Description", "Last Updated"});
  kt::views::PrintCatalogs(*table, {a, b});
  table->Print();
  // The last line is the closing row: one empty cell as wide as "Sales" and its three blanks,
  // eight in all.
  EXPECT_EQ(out.str(),
            "Name    ID    Description                 Last Updated   \n"
            "Sales   c1                                2021-03-04 10:15:00 +0000 UTC   \n"
            "Ops     c22   x__KT_EMPTY_DESCRIPTION__   2021-03-04 10:15:00 +0000 UTC   \n"
            "        \n");

  std::ostringstream empty;
  auto t2 = sdk::terminal::NewTable(empty, {"Name", "ID", "Description", "Last Updated"});
  kt::views::PrintCatalogs(*t2, {});
  t2->Print();
  // Without catalogs a "No Results" row takes the place of the data, and no closing row follows.
  EXPECT_EQ(empty.str(), "Name      ID           Description   Last Updated   \nResults   No Results                 \n");
}

TEST_F(Views, CatalogTreeWithOfferingsKindsAndVersions) {
  kt::models::Offering o;
  o.Label = "web-app";
  o.ID = "o1";
  o.CatalogID = "cat9";
  kt::models::Kind k;
  k.TargetKind = "kbx";
  k.Versions = {Ver("v1", "1.0.0", "zolt-published"), Ver("v2", "1.1.0", "draft")};
  kt::models::Kind other;
  // This kind has no label and no versions, which gives the bare connector on the last row of the
  // tree.
  other.TargetKind = "vsi";
  o.Kinds = {k, other};
  kt::models::Catalog c;
  c.Label = "Main";
  c.Offerings = {o};
  std::ostringstream out;
  auto table = sdk::terminal::NewTable(out, {"", "", ""});
  kt::views::PrintCatalogsWithOfferings(*table, {c});
  table->Print();
  auto lines = Lines(out.str());
  // The rendered tree ends with a line feed, so its cell ends with an empty line.
  ASSERT_EQ(lines.size(), 9u) << out.str();
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(lines[1].starts_with("Name   ")) << lines[1];
  EXPECT_EQ(lines[2], "Main");
  EXPECT_TRUE(lines[3].starts_with("|__web-app   ")) << lines[3];
  // The bar under "Main" is gone, since the offering is the only child there.
  EXPECT_EQ(lines[4], "   |__Kubernetes");
  EXPECT_TRUE(lines[5].starts_with("   |  |__1.0.0   ")) << lines[5];
  EXPECT_TRUE(lines[6].starts_with("   |  |__1.1.0   ")) << lines[6];
  EXPECT_EQ(lines[7], "   |__");
  // The locator is the catalog ID, a dot and the version ID: "cat9" and "v1" give "cat9.v1".
  EXPECT_NE(out.str().find("cat9.v1"), std::string::npos);
  EXPECT_EQ(out.str().find("ignored.value"), std::string::npos);
  EXPECT_NE(out.str().find("Published to Zolters"), std::string::npos);

  std::ostringstream none;
  auto t2 = sdk::terminal::NewTable(none, {"", "", ""});
  kt::views::PrintCatalogsWithOfferings(*t2, {});
  t2->Print();
  EXPECT_NE(none.str().find("Results   No Results"), std::string::npos);
}

// Labels repeat over thousands of rows: each row shows the label of its own
// state and kind, whether it was seen before, never seen, or too long to be
// remembered, and the lone node builders give the same rows as the tree.
TEST_F(Views, EveryRowShowsTheLabelOfItsOwnStateAndKind) {
  // 86 characters in total. Like the other unknown states it is capitalized word by word, so only
  // the first "x" and the "s" after the hyphen change.
  const std::string longState = std::string(80, 'x') + "-state";
  const std::string longLabel = "X" + std::string(79, 'x') + "-State";
  // Repeats are mixed with new values, so a label carried over from the row before or from another
  // state would show up as a mismatch.
  const std::vector<std::pair<std::string, std::string>> states = {
      {"zolt-published", "Published to Zolters"}, {"draft", "Draft"}, {longState, longLabel},
      {"zolt-published", "Published to Zolters"}, {longState, longLabel}, {"draft", "Draft"},
      {"in-review", "In-Review"},                 {"account-published", "Published to account"}};
  kt::models::Offering o;
  o.Label = "app";
  o.ID = "o1";
  o.CatalogID = "c";
  // "kbx" comes back after two other kinds, one of them without a label, so its second use must
  // still give "Kubernetes".
  for (const char* target : {"kbx", "ocx", "vsi", "kbx"}) {
    kt::models::Kind k;
    k.TargetKind = target;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const std::string id = std::string(1, 'v') + std::to_string(i);
      k.Versions.push_back(Ver(id.c_str(), "1.0", states[i].first.c_str()));
    }
    o.Kinds.push_back(k);
  }
  // Works on the nodes rather than on printed text, so each cell can be checked on its own,
  // without padding.
  const kt::views::Node node = kt::views::OfferingNode(o);
  ASSERT_EQ(node.Children.size(), 4u);
  const char* kinds[] = {"Kubernetes", "OpenShift", "", "Kubernetes"};
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(node.Children[k].Data, std::vector<std::string>{kinds[k]});
    ASSERT_EQ(node.Children[k].Children.size(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
      // Four cells per version; index 2 holds the state label and index 3 the locator.
      const auto& row = node.Children[k].Children[i].Data;
      ASSERT_EQ(row.size(), 4u);
      EXPECT_EQ(row[2], states[i].second) << k << " " << i;
      EXPECT_EQ(row[2], kt::views::StateLabel(states[i].first));
      EXPECT_EQ(row[3], std::string("c.v").append(std::to_string(i)));
      // A version built alone must match the same version inside the tree, cell for cell.
      EXPECT_EQ(node.Children[k].Children[i].Data,
                kt::views::VersionNode(o.Kinds[k].Versions[i], o.CatalogID).Data);
    }
  }
}

}  // namespace

namespace {

// Service text in the catalog views never carries a sequence to the
// terminal, also not one that looks like the UI's own colours.
TEST_F(Views, ServiceTextShowsControlsAsEscapes) {
  // Holds a window title sequence ended by a bell, the bold cyan that the UI uses for entity
  // names, a clear-screen sequence, the one-character control U+009B in its two UTF-8 bytes, and a
  // carriage return.
  const std::string hostile = "x\x1b]0;T\a\x1b[36;1m\x1b[2J\xc2\x9b\r";
  // Single-byte controls become \x with two hex digits, while U+009B is named by its code point,
  // not by its two bytes. Printable characters stay as they are.
  const std::string shown = "x\\x1b]0;T\\x07\\x1b[36;1m\\x1b[2J\\u009b\\x0d";
  kt::models::Offering o;
  o.Label = hostile;
  o.ID = hostile;
  o.CatalogID = hostile;
  kt::models::Kind k;
  k.TargetKind = "kbx";
  k.Versions = {Ver(hostile.c_str(), hostile.c_str(), hostile.c_str())};
  o.Kinds = {k};
  kt::models::Catalog c;
  c.Label = hostile;
  c.ID = hostile;
  c.ShortDescription = hostile;
  c.Offerings = {o};

  // Both settings matter: with colours on the output has real escape sequences of its own, among
  // which one from the service text could hide.
  for (bool colors : {false, true}) {
    SCOPED_TRACE(colors ? "colours on" : "colours off");
    sdk::terminal::SetColorsEnabledForTesting(colors);
    std::ostringstream flat, tree, one;
    auto t1 = sdk::terminal::NewTable(flat, {"Name", "ID", "Description", "Last Updated"});
    kt::views::PrintCatalogs(*t1, {c});
    t1->Print();
    auto t2 = sdk::terminal::NewTable(tree, {""});
    kt::views::PrintCatalogsWithOfferings(*t2, {c});
    t2->Print();
    auto t3 = sdk::terminal::NewTable(one, {""});
    kt::views::PrintOffering(*t3, o);
    t3->Print();
    // The same checks run on the flat list, on the tree and on a single offering.
    for (const std::string& text : {flat.str(), tree.str(), one.str()}) {
      // Takes out the UI's own colours, so an escape character still left must have come from the
      // service text.
      const std::string plain = sdk::terminal::Decolorize(text);
      EXPECT_EQ(plain.find('\x1b'), std::string::npos) << text;
      EXPECT_EQ(plain.find('\r'), std::string::npos) << text;
      EXPECT_EQ(plain.find('\a'), std::string::npos) << text;
      EXPECT_EQ(plain.find("\xc2\x9b"), std::string::npos) << text;
      // Searches the text before colour removal. Decolorize would also remove a raw colour
      // sequence from the service, so only finding the escaped form proves that it was escaped.
      EXPECT_NE(text.find(shown), std::string::npos) << text;
    }
    // The version locator and the state label too.
    EXPECT_NE(tree.str().find(shown + "." + shown), std::string::npos) << tree.str();
    // The state is unknown, so its label is capitalized and the leading "x" becomes "X"; the
    // escapes themselves must keep their small letters.
    EXPECT_NE(tree.str().find("X\\x1b]0;T\\x07\\x1b[36;1m"), std::string::npos) << tree.str();
  }
  // The loop ends with colours on, so they are switched off again here.
  sdk::terminal::SetColorsEnabledForTesting(false);
}

}  // namespace
