/*
 * Checks the catalogue object that nests itself through its children, and the search page that
 * lists such objects. Exact texts fix what an empty and a full object write, and the tree test
 * looks at the decoded structure from both sides, as records and as JSON.
 */
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

using namespace kt::models;
using models_test::Canon;
using models_test::kZero;
using models_test::RoundTrip;

// Missing lists and maps such as children, tags and urls appear as null, while overview_ui is
// written with an en entry of empty texts. Nothing is written for parents. Building this at
// namespace scope is fine because kZero is a compile-time constant.
const std::string kEmptyObject =
    std::string(R"({"active":false,"catalog_crn":"","children":null,"created":")") + kZero +
    R"(","disabled":false,"id":"","images":{},"kind":"",)"
    R"("metadata":{"original_name":"","rc_compatible":false,"ui":{"urls":null},"other":null},)"
    R"("name":"","overview_ui":{"en":{"description":"","display_name":"","long_description":""}},)"
    R"("parent_id":"","parent_url":"","provider":{},"tags":null,"pricing_tags":null,"updated":")" +
    kZero + R"(","url":"","group":false})";

TEST(PandexJSON, EmptyObjectWritesEveryAlwaysMember) {
  EXPECT_EQ(RoundTrip<PXobject>("{}"), kEmptyObject);
  // A default-constructed object has to write the same text as one decoded from {}, so reading an
  // empty body sets nothing extra.
  EXPECT_EQ(ToJSONText(PXobject{}), kEmptyObject);
}

TEST(PandexJSON, FullObjectRoundTripsUnchanged) {
  const char* body = R"({"active":true,"catalog_crn":"crn:c","children":[],"created":"2019-07-16T12:00:00.9Z",
      "disabled":true,"id":"f5b7","images":{"feature_image":"f","image":"i","medium_image":"m","small_image":"s"},
      "kind":"service",
      "metadata":{"original_name":"orig","extension":{"a":2,"b":1},"extension_point":false,"rc_compatible":true,
        "service":{"bindable":true},"plan":{"x":1},"deployment":{"y":[]},"callbacks":{"c":"u"},"pricing":{"p":null},
        "ui":{"hidden":true,"embeddable_dashboard":"e","side_by_side_index":-3,"no_upgrade_next_step":true,
              "urls":{"doc_url":"d","terms_url":"t"},"primary_offering_id":"po"},
        "other":{"categories":[{"id":"ai","label":"AI"}]}},
      "name":"db","overview_ui":{"en":{"description":"d","display_name":"DB","long_description":"ld"}},
      "parent_id":"p","parent_url":"pu","provider":{"name":"Zolt"},"tags":["a"],"pricing_tags":[],
      "updated":"2019-07-16T12:00:00+10:00","url":"https://px/f5b7","parents":["root"],"group":true})";
  // A given extension_point of false is kept, although the member is left out for an empty object.
  // The empty children and pricing_tags lists stay [] and do not become null.
  EXPECT_EQ(RoundTrip<PXobject>(body), Canon(body));

  // The category tree sits in metadata.other.categories.
  auto obj = FromJSONText<PXobject>(body);
  ASSERT_TRUE(obj);
  ASSERT_TRUE(obj->Metadata.Other.count("categories"));
  EXPECT_EQ(obj->Metadata.Other.at("categories")[0]["id"], "ai");
  EXPECT_EQ(obj->Metadata.Extension["a"], 2);
}

TEST(PandexJSON, ChildrenFormATreeAndKeepNullEntries) {
  auto obj = FromJSONText<PXobject>(
      R"({"id":"root","children":[{"id":"c1","children":[{"id":"c1a"}]},null,{"id":"c2","children":[]}]})");
  ASSERT_TRUE(obj) << obj.error().message;
  // The null entry counts as a child, which keeps c2 at index 2.
  ASSERT_EQ(obj->Children.size(), 3u);
  // Children are held through pointers that may be empty, so this is checked before the first one
  // is followed.
  ASSERT_TRUE(obj->Children[0]);
  EXPECT_EQ(obj->Children[0]->Children.at(0)->ID, "c1a");
  // The leaf c1a never gave children and reads as null, while c2 gave an empty list; the JSON
  // checks below expect the same difference after writing.
  EXPECT_TRUE(obj->Children[0]->Children.at(0)->Children.IsNull());
  EXPECT_FALSE(obj->Children[1]);
  EXPECT_FALSE(obj->Children[2]->Children.IsNull());

  JSON j = ToJSON(*obj);
  EXPECT_TRUE(j["children"][1].is_null());
  EXPECT_EQ(j["children"][2]["children"], JSON::array());
  EXPECT_TRUE(j["children"][0]["children"][0]["children"].is_null());
  EXPECT_EQ(j["children"][0]["children"][0]["id"], "c1a");

  // Copies are deep.
  PXobject copy = *obj;
  // The change is made two pointers down, where a copy that shared its children would alter the
  // original too.
  copy.Children[0]->Children[0]->ID = "changed";
  EXPECT_EQ(obj->Children[0]->Children[0]->ID, "c1a");
  EXPECT_NE(copy, *obj);
}

TEST(PandexJSON, SearchResultPage) {
  auto page = FromJSONText<PXSearchResult>(
      R"({"offset":0,"limit":100,"total_count":2,"resources":[{"id":"a","name":"x"},{"id":"b","name":"y"}]})");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Resources.size(), 2u);
  EXPECT_EQ(page->Resources[1].Name, "y");
  EXPECT_EQ(page->TotalCount, 2);
  JSON j = ToJSON(*page);
  // An object inside a page must be written just as it is on its own.
  EXPECT_EQ(j["resources"][0], ToJSON(page->Resources[0]));
  EXPECT_EQ(j["first"], "");
}

}  // namespace
