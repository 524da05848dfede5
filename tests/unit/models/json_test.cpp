/*
 * Checks the escaping Dump applies when it writes JSON, and how NullableList tells a list that was
 * never given from an empty one.
 */
#include <gtest/gtest.h>

#include "plugin/models/json.h"

namespace {

using namespace kt::models;

TEST(Dump, EscapesAngleBracketsAndAmpersandInKeysAndTexts) {
  auto doc = ParseJSON(R"({"a<b":"x&y>","n":[1,"<>"],"plain":"\u003c"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Dump(*doc), R"({"a\u003cb":"x\u0026y\u003e","n":[1,"\u003c\u003e"],"plain":"\u003c"})");
  EXPECT_EQ(Dump(*doc, 4), "{\n    \"a\\u003cb\": \"x\\u0026y\\u003e\",\n    \"n\": [\n        1,\n"
                           "        \"\\u003c\\u003e\"\n    ],\n    \"plain\": \"\\u003c\"\n}");
  EXPECT_EQ(Dump(JSON("no special")), R"("no special")");
}

TEST(Dump, ReplacesInvalidUTF8InsteadOfFailing) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  JSON bad = std::string("a\xff" "b");
  EXPECT_EQ(Dump(bad), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(NullableList, NullOnlyWhileNeverGivenAndEmpty) {
  NullableList<int> l;
  EXPECT_TRUE(l.IsNull());
  l.push_back(1);
  EXPECT_FALSE(l.IsNull());
  // Clearing a list nobody marked as given makes it null again; SetGiven makes emptiness count.
  l.clear();
  EXPECT_TRUE(l.IsNull());
  l.SetGiven();
  EXPECT_FALSE(l.IsNull());
  EXPECT_NE(l, NullableList<int>{});
  EXPECT_EQ(NullableList<int>(std::vector<int>{}), l);
}

}  // namespace
