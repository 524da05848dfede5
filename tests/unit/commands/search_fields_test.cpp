// Field paths of the search's --fields flag.
#include <gtest/gtest.h>

#include "plugin/commands/search_fields.h"

namespace {

TEST(FieldPaths, ValuesFoundAndWhatEachKindShowsAs) {
  // The big value is -(2^53 + 1), which a double cannot hold exactly, so its unchanged text shows
  // that integers are not passed through floating point.
  const auto object = kt::models::JSON::parse(R"({
    "id": "x1", "name": "db", "active": true, "disabled": false, "count": 42, "ratio": 0.5, "big": -9007199254740993,
    "nothing": null, "tags": ["a"], "provider": {"name": "Zolt", "email": null},
    "metadata": {"ui": {"hidden": false, "urls": {"doc": "https://d"}}}
  })");
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"name", "db"},
      {"active", "true"},
      {"disabled", "false"},
      {"count", "42"},
      {"ratio", "0.5"},
      {"big", "-9007199254740993"},
      {"nothing", ""},
      {"missing", ""},
      {"missing.deeper", ""},
      {"provider.name", "Zolt"},
      {"provider.email", ""},
      {"provider.unknown.more", ""},
      // A segment below a value that is not an object keeps that value.
      {"name.first.second", "db"},
      {"metadata.ui.hidden", "false"},
      {"metadata.ui.urls.doc", "https://d"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto got = kt::commands::FieldText(object, c.path);
    // The fatal check comes first because *got may be read only when the result holds a value.
    ASSERT_TRUE(got) << c.path << ": " << got.error().message;
    EXPECT_EQ(*got, c.text) << c.path;
  }
}

// Objects are refused whether empty or not, and so is an empty array such as n.m. The walk stops
// at a value that is not an object, so tags.x.y ends at the array and fails as tags does, but the
// message names the whole path that was asked for.
TEST(FieldPaths, ArraysAndObjectsCannotBeShown) {
  const auto object = kt::models::JSON::parse(R"({"tags": ["a"], "provider": {"name": "Zolt"}, "n": {"m": []}})");
  for (const char* path : {"tags", "provider", "n.m", "tags.x.y", "n"}) {
    auto got = kt::commands::FieldText(object, path);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error().message,
              std::string("Invalid property: ") + path + ". Property must be a something convertable to a string");
  }
}

}  // namespace
