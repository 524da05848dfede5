/*
 * Checks the category table as text, from the JSON answer to the printed rows. The fixture's Print
 * helper reads the answer with ReadCategories, passes the entries to PrintCategories over string
 * streams and returns what reached the output stream. Colours are switched off before each test so
 * that the literals hold no escape sequences.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "plugin/models/category.h"
#include "plugin/views/category_views.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"

namespace {

using kt::models::JSON;

class CategoryViews : public ::testing::Test {
 protected:
  void SetUp() override { sdk::terminal::SetColorsEnabledForTesting(false); }

  std::string Print(const JSON& answer) {
    auto entries = kt::models::ReadCategories(answer);
    EXPECT_TRUE(entries.has_value()) << entries.error().message;
    std::istringstream in;
    std::ostringstream out, err;
    auto ui = sdk::terminal::NewUI(in, out, err);
    kt::views::PrintCategories(*ui, *entries);
    // Checked on each call, so a stray message on the error stream fails whichever test caused it.
    EXPECT_EQ(err.str(), "");
    return out.str();
  }
};

TEST_F(CategoryViews, NameTagsAndDescriptionInOrder) {
  JSON answer = JSON::parse(R"([
    {"id": "net", "display_name": {"en": "Networking", "de": "Netzwerk"}, "tags": ["network", "networking"],
     "description": {"en": "Connect things"}},
    {"display_name": {"en": "AI"}, "tags": ["ai"], "description": {"en": "Models"}, "children": []},
    {"display_name": {"en": "Storage"}, "tags": [], "description": {"en": ""}}
  ])");
  // The widest tags cell, "network,networking", has 18 characters; with three blanks after it an
  // empty tags cell takes 21.
  EXPECT_EQ(Print(answer),
            "Name         Tags                 Description   \n"
            "Networking   network,networking   Connect things   \n"
            "AI           ai                   Models   \n"
            "Storage      " + std::string(21, ' ') + "   \n");
}

TEST_F(CategoryViews, MissingDescriptionIsAnEmptyCell) {
  JSON answer = JSON::parse(R"([{"display_name": {"en": "Compute"}, "tags": ["compute", "vsi"]},
                                {"display_name": {"en": "Ärger \"quoted\""}, "tags": ["x"], "description": null}])");
  // Width is counted in characters, not bytes: the quoted name has 14, although its first letter
  // takes two bytes in UTF-8.
  EXPECT_EQ(Print(answer),
            "Name             Tags          Description   \n"
            "Compute          compute,vsi      \n"
            "Ärger \"quoted\"   x                \n");
}

TEST_F(CategoryViews, NoEntriesPrintsTheHeaderOnly) {
  EXPECT_EQ(Print(JSON::array()), "Name   Tags   Description   \n");
}

}  // namespace
