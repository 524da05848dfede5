/*
 * Checks how Catalog and Catalogs records are read from JSON and written back: how keys are
 * matched, which members are written even when empty, which are dropped and in what order they
 * come out. RoundTrip reads a body and writes it again, and Canon brings an expected body into the
 * same form, so that it can be laid out freely here. The other tests read with FromJSONText,
 * inspect or change fields, and write with ToJSONText or ToJSON.
 */
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

using namespace kt::models;
using models_test::Canon;
using models_test::kZero;
using models_test::RoundTrip;

TEST(CatalogJSON, FullRecordRoundTripsUnchanged) {
  // Empty and zero values have to survive as well, such as the empty short_description_i_18_n and
  // the offering's zero times. The times also keep their fractions and their offset.
  const char* body = R"({
    "id": "c1", "label_i_18_n": {"de": "Katalog", "en": "Catalog"}, "label": "Main \u003cdev\u003e \u0026 co",
    "short_description_i_18_n": {}, "short_description": "desc", "catalog_icon_url": "icon",
    "tags": ["a", "b"], "url": "u", "crn": "crn:1", "offerings_url": "ou",
    "features": [{"title": "T", "descripton": "D"}], "disabled": true,
    "created": "2021-03-04T05:06:07.5+02:00", "updated": "2021-03-04T05:06:07.123456789Z",
    "resource_group_id": "rg",
    "catalog_filters": {"include_all": true,
      "category_filters": {"pricing_plan": {"include": false, "filter": {"filter_terms": ["free"]}},
                           "provider": {"include": true}},
      "id_filters": {"include": {}, "exclude": {"filter_terms": ["x"]}}},
    "offerings": [{"id": "o1", "rating": {}, "created": "0001-01-01T00:00:00Z", "updated": "0001-01-01T00:00:00Z",
                   "catalog_id": "c1", "catalog_name": "", "hidden": false, "provider": ""}]
  })";
  EXPECT_EQ(RoundTrip<Catalog>(body), Canon(body));

  auto c = FromJSONText<Catalog>(body);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Label, "Main <dev> & co");
  // +02:00 is 2 * 3600 seconds. The offset is kept, not converted to UTC.
  EXPECT_EQ(c->Created.OffsetSeconds(), 7200);
  // The JSON key that fills this field is spelled descripton, so correcting the spelling on one
  // side would lose the value.
  EXPECT_EQ(c->Features.at(0).Description, "D");
  // An empty object counts as given but without terms, while a filter that is missing, as for
  // provider below, stays unset.
  ASSERT_TRUE(c->CatalogFilters.IDFilter.Include.has_value());
  EXPECT_TRUE(c->CatalogFilters.IDFilter.Include->SearchTerms.empty());
  EXPECT_FALSE(c->CatalogFilters.CategoryFilters.at("provider").Filter.has_value());
}

TEST(CatalogJSON, EmptyBodyStillWritesFiltersAndTimes) {
  // The exact text also fixes the order of the members and shows that empty ones such as id and
  // tags are left out.
  const std::string want = std::string(R"({"created":")") + kZero + R"(","updated":")" + kZero +
                           R"(","catalog_filters":{"include_all":false,"id_filters":{}}})";
  EXPECT_EQ(RoundTrip<Catalog>("{}"), want);
  EXPECT_EQ(ToJSONText(Catalog{}), want);
  // null members are the same as missing ones.
  EXPECT_EQ(RoundTrip<Catalog>(R"({"id":null,"tags":null,"created":null,"catalog_filters":null})"), want);
}

TEST(CatalogJSON, OwningAccountHasNoJSONForm) {
  // No spelling of the key fills the field. It can be set in code only, and the writer leaves it
  // out.
  auto c = FromJSONText<Catalog>(R"({"id":"c","OwningAccount":"a1","owning_account":"a2","owningAccount":"a3"})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->OwningAccount, "");
  c->OwningAccount = "acct-9";
  EXPECT_EQ(ToJSONText(*c).find("acct-9"), std::string::npos);
}

TEST(CatalogJSON, KeysMatchIgnoringCaseButExactKeyWins) {
  struct Case {
    const char* body;
    const char* id;
    const char* label;
  };
  // The second and third rows hold the same keys in both orders and lower wins each time, so the
  // exact spelling decides and not the position.
  const Case cases[] = {
      {R"({"ID":"upper","Label":"L"})", "upper", "L"},
      {R"({"ID":"upper","id":"lower"})", "lower", ""},
      {R"({"id":"lower","ID":"upper"})", "lower", ""},
      {R"({"iD":"mixed","LABEL":"big","label":"small"})", "mixed", "small"},
      // A null exact key does not override a value given in another case.
      {R"({"ID":"upper","id":null})", "upper", ""},
      // Not a case variant: ignored.
      {R"({"i_d":"x","labels":"y"})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto rec = FromJSONText<Catalog>(c.body);
    ASSERT_TRUE(rec) << rec.error().message;
    EXPECT_EQ(rec->ID, c.id);
    EXPECT_EQ(rec->Label, c.label);
  }
}

TEST(CatalogJSON, UnknownMembersAreIgnoredAndNotWrittenBack) {
  auto c = FromJSONText<Catalog>(R"({"id":"c","mystery":{"deep":[1,2]},"offerings_count":3})");
  ASSERT_TRUE(c);
  const auto text = ToJSONText(*c);
  EXPECT_EQ(text.find("mystery"), std::string::npos);
  EXPECT_EQ(text.find("offerings_count"), std::string::npos);
}

TEST(CatalogJSON, MapKeysAreWrittenInByteOrder) {
  auto c = FromJSONText<Catalog>(R"({"catalog_filters":{"category_filters":{
      "type":{"include":true},"Provider":{"include":true},"category":{"include":false},"provider":{"include":false}}},
      "label_i_18_n":{"zh":"z","de":"d","en":"e"}})");
  ASSERT_TRUE(c);
  JSON j = ToJSON(*c);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j["catalog_filters"]["category_filters"].items()) keys.push_back(k);
  // Capitals sort before small letters in byte order, so Provider comes first and stays a separate
  // key from provider.
  EXPECT_EQ(keys, (std::vector<std::string>{"Provider", "category", "provider", "type"}));
  EXPECT_EQ(Dump(j["label_i_18_n"]), R"({"de":"d","en":"e","zh":"z"})");
}

TEST(CatalogJSON, PagesKeepAbsentApartFromEmptyResources) {
  // Unlike a catalog, a page writes its counters and links even when they are zero or empty.
  EXPECT_EQ(RoundTrip<Catalogs>("{}"),
            R"({"offset":0,"limit":0,"total_count":0,"first":"","next":"","resources":null})");
  EXPECT_EQ(RoundTrip<Catalogs>(R"({"resources":[]})"),
            R"({"offset":0,"limit":0,"total_count":0,"first":"","next":"","resources":[]})");
  // The inner catalog spells out catalog_filters because the writer adds them even when unset;
  // without them the two texts would differ.
  const char* page = R"({"offset":20,"limit":10,"total_count":31,"first":"/c?offset=0","next":"/c?offset=30",
      "resources":[{"id":"a","created":"2020-01-01T00:00:00Z","updated":"2020-01-01T00:00:00Z",
                    "catalog_filters":{"include_all":false,"id_filters":{}}}]})";
  EXPECT_EQ(RoundTrip<Catalogs>(page), Canon(page));

  // A page built in code with no resources is written with null, one given
  // an empty list with [].
  Catalogs built;
  EXPECT_TRUE(ToJSON(built)["resources"].is_null());
  // Marks the list as given without adding an item, since its size alone cannot tell null from [].
  built.Resources.SetGiven();
  EXPECT_TRUE(ToJSON(built)["resources"].is_array());
}

TEST(CatalogJSON, ConvertsThroughNlohmannToJSON) {
  std::vector<Catalog> list(2);
  list[0].ID = "a";
  // nlohmann converts the vector element by element with the conversion defined for Catalog, so
  // the usual rules hold: an empty id is left out and a zero time is written.
  JSON j = list;
  ASSERT_TRUE(j.is_array());
  EXPECT_EQ(j[0]["id"], "a");
  EXPECT_EQ(j[1].count("id"), 0u);
  EXPECT_EQ(j[1]["created"], kZero);
}

}  // namespace
