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
  JSON bad = std::string("a\xff" "b");
  EXPECT_EQ(Dump(bad), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(SortedCopy, SortsObjectsAtEveryDepthByBytes) {
  JSON v = JSON::object();
  v["b"] = JSON::array({JSON::object({{"z", 1}, {"a", 2}})});
  v["B"] = 1;
  v["a"] = JSON::object({{"\xc3\xa9", 1}, {"e", 2}});
  EXPECT_EQ(Dump(SortedCopy(v)), "{\"B\":1,\"a\":{\"e\":2,\"\xc3\xa9\":1},\"b\":[{\"a\":2,\"z\":1}]}");
  // Scalars and arrays keep their order.
  EXPECT_EQ(Dump(SortedCopy(JSON::array({3, 1, 2}))), "[3,1,2]");
}

TEST(NullableList, NullOnlyWhileNeverGivenAndEmpty) {
  NullableList<int> l;
  EXPECT_TRUE(l.IsNull());
  l.push_back(1);
  EXPECT_FALSE(l.IsNull());
  l.clear();
  EXPECT_TRUE(l.IsNull());
  l.SetGiven();
  EXPECT_FALSE(l.IsNull());
  EXPECT_NE(l, NullableList<int>{});
  EXPECT_EQ(NullableList<int>(std::vector<int>{}), l);
}

}  // namespace
