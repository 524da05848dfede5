/*
 * Checks ReadCategories, which turns a JSON answer into a list of entries or into an error naming
 * the place that failed. An entry takes the English name, the tags and the English description,
 * and keeps its whole JSON object beside them. The name and the tags are required and the
 * description is optional. One bad entry fails the whole read.
 */
#include <gtest/gtest.h>

#include "plugin/models/category.h"

namespace {

using kt::models::JSON;
using kt::models::ReadCategories;

TEST(CategoryEntries, WellFormedEntriesAreReadWhole) {
  auto got = ReadCategories(JSON::parse(R"([
    {"display_name":{"en":"Networking","de":"Netz"},"tags":["network","net"],"description":{"en":"Net things"},"id":7},
    {"display_name":{"en":"Bare"},"tags":[]},
    {"display_name":{"en":"No text"},"tags":["x"],"description":{}}
  ])"));
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].name, "Networking");
  EXPECT_EQ((*got)[0].tags, (std::vector<std::string>{"network", "net"}));
  EXPECT_EQ((*got)[0].description, "Net things");
  // Members without a field of their own, such as id, stay reachable here.
  EXPECT_EQ((*got)[0].whole["id"], 7);
  EXPECT_TRUE((*got)[1].tags.empty());
  EXPECT_EQ((*got)[1].description, "");
  // A description without an English text counts the same as none at all.
  EXPECT_EQ((*got)[2].description, "");
}

TEST(CategoryEntries, AbsentAnswerIsAnEmptyList) {
  auto none = ReadCategories(std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // A default JSON value is null and counts as no answer, whereas an object or a text in its place
  // fails below.
  auto null = ReadCategories(JSON());
  ASSERT_TRUE(null);
  EXPECT_TRUE(null->empty());
}

TEST(CategoryEntries, WrongShapesFailNamingThePlace) {
  // Places are JSON pointers with indexes from 0, so /1/display_name is the second entry. A
  // missing member is named by the path it would have.
  struct Case {
    const char* answer;
    const char* place;
  } cases[] = {
      {R"({"display_name":{"en":"x"},"tags":[]})", "(at /)"},
      {R"("text")", "(at /)"},
      {R"([1])", "(at /0)"},
      {R"([{"display_name":{"en":"a"},"tags":["t"]},{"tags":["t"]}])", "(at /1/display_name)"},
      {R"([{"display_name":"a","tags":["t"]}])", "(at /0/display_name)"},
      {R"([{"display_name":{"de":"a"},"tags":["t"]}])", "(at /0/display_name/en)"},
      {R"([{"display_name":{"en":5},"tags":["t"]}])", "(at /0/display_name/en)"},
      {R"([{"display_name":{"en":"a"}}])", "(at /0/tags)"},
      {R"([{"display_name":{"en":"a"},"tags":"t"}])", "(at /0/tags)"},
      {R"([{"display_name":{"en":"a"},"tags":["t",null]}])", "(at /0/tags/1)"},
      {R"([{"display_name":{"en":"a"},"tags":["t"],"description":"d"}])", "(at /0/description)"},
      {R"([{"display_name":{"en":"a"},"tags":["t"],"description":{"en":[]}}])", "(at /0/description/en)"},
  };
  for (const auto& c : cases) {
    auto got = ReadCategories(JSON::parse(c.answer));
    ASSERT_FALSE(got) << c.answer;
    // The place includes its closing bracket, so an error at /0/display_name/en cannot pass for
    // one at /0/display_name.
    EXPECT_NE(got.error().message.find(c.place), std::string::npos) << c.answer << ": " << got.error().message;
  }
}

}  // namespace
