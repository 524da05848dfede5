/*
 * Checks how the filter, context and job records are read from JSON text and written back, mostly
 * by comparing the exact text that comes out. RoundTrip decodes a body and writes it compactly, so
 * an expected string pins down the member order, the members that are left out and those written
 * as null or empty. For longer fixtures Canon parses and dumps the same text in its own order, so
 * line breaks in the fixture do not matter. The tests share no state and do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

using namespace kt::models;
using models_test::Canon;
using models_test::RoundTrip;

// A term object that was given stays in the output even when it holds nothing, while a missing or
// null one disappears: include {} with exclude null comes back as include {} alone.
TEST(FilterJSON, OptionalTermsKeepAbsentApartFromEmpty) {
  struct Case {
    std::string got;
    const char* want;
  };
  // RoundTrip runs while the table is built, so a body that fails to decode is reported from
  // inside the helper and leaves an empty got. An empty filter_terms list or category_filters map
  // is dropped on writing, unlike an empty term object.
  const Case cases[] = {
      {RoundTrip<FilterSettings>("{}"), R"({"include_all":false,"id_filters":{}})"},
      {RoundTrip<FilterSettings>(R"({"id_filters":{"include":{},"exclude":null}})"),
       R"({"include_all":false,"id_filters":{"include":{}}})"},
      {RoundTrip<FilterSettings>(R"({"id_filters":{"exclude":{"filter_terms":[]}}})"),
       R"({"include_all":false,"id_filters":{"exclude":{}}})"},
      {RoundTrip<CategoryFilter>(R"({"include":true,"filter":{}})"), R"({"include":true,"filter":{}})"},
      {RoundTrip<CategoryFilter>(R"({"include":true})"), R"({"include":true})"},
      {RoundTrip<CategoryFilter>("{}"), R"({"include":false})"},
      {RoundTrip<AccountFilter>("{}"), R"({"account_filters":{"include_all":false,"id_filters":{}}})"},
      {RoundTrip<FilterSettings>(R"({"category_filters":{}})"), R"({"include_all":false,"id_filters":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // Replacing one rule in place and writing the record back.
  auto account = FromJSONText<AccountFilter>(
      R"({"account_filters":{"include_all":true,"category_filters":{"provider":{"include":false,"filter":{"filter_terms":["a"]}}}}})");
  // A failed decode leaves no record behind, so this has to stop the test before the arrow access.
  ASSERT_TRUE(account);
  // The new key is added after provider but written before it, so the order comes from the keys
  // and not from insertion.
  account->AccountFilter.CategoryFilters["category"] = CategoryFilter{true, FilterTerms{{"x <y>"}}};
  EXPECT_EQ(ToJSONText(*account),
            R"({"account_filters":{"include_all":true,"category_filters":{)"
            R"("category":{"include":true,"filter":{"filter_terms":["x \u003cy\u003e"]}},)"
            R"("provider":{"include":false,"filter":{"filter_terms":["a"]}}},"id_filters":{}}})");
}

// These lists are written even when the body never gave them, as null, whereas a list given as []
// stays [].
TEST(FilterJSON, AvailableFiltersWriteNullForMissingLists) {
  EXPECT_EQ(RoundTrip<AvailableFilters>("{}"),
            R"({"format_kind":null,"deployment_target":null,"provider":null,"pricing_plan":null,)"
            R"("compliance":null,"release":null,"type":null,"category":null})");
  // The category list takes elements of mixed kinds: an object, a text and the number 3 come back
  // as they were.
  const char* full = R"({"format_kind":[],"deployment_target":["kbx"],"provider":["me"],"pricing_plan":["free"],
      "compliance":[],"release":["ga"],"type":["t"],"category":[{"children":[],"id":"ai"},"plain",3]})";
  EXPECT_EQ(RoundTrip<AvailableFilters>(full), Canon(full));
}

TEST(ContextJSON, ContextsWriteEveryMember) {
  EXPECT_EQ(RoundTrip<LandingContext>("{}"),
            R"({"account_filters":{"include_all":false,"id_filters":{}},"can_create":false,"can_manage_account":false})");
  EXPECT_EQ(RoundTrip<CatalogContext>("{}"),
            R"({"account_filters":{"include_all":false,"id_filters":{}},"can_approve_publish_zolt":false,)"
            R"("can_approve_publish_public":false,"can_bind_entitlement":false,"can_create_workspace":false,)"
            R"("can_delete":false,"can_promote":false,"can_read_workspace":false,"can_update":false,)"
            R"("catalog_filters":{"include_all":false,"id_filters":{}},"labels":null})");
  // The first label holds three empty texts and still writes them, so label members are not
  // dropped for being empty.
  const char* full = R"({"account_filters":{"include_all":true,"id_filters":{"include":{"filter_terms":["o1"]}}},
      "can_approve_publish_zolt":true,"can_approve_publish_public":true,"can_bind_entitlement":true,
      "can_create_workspace":true,"can_delete":true,"can_promote":true,"can_read_workspace":true,"can_update":true,
      "catalog_filters":{"include_all":false,"id_filters":{}},
      "labels":[{"id":"","text":"","type":""},{"id":"1","text":"AI","type":"category"}]})";
  EXPECT_EQ(RoundTrip<CatalogContext>(full), Canon(full));
  // A given empty list must not turn into the null that a missing labels member writes above.
  auto ctx = FromJSONText<CatalogContext>(R"({"labels":[]})");
  ASSERT_TRUE(ctx);
  EXPECT_EQ(Dump(ToJSON(*ctx)["labels"]), "[]");
}

// An empty body still writes startTime and exitCode, while phase, reason and logs drop out.
// Writing null for a missing exitCode keeps it from being taken for a real exit code of 0.
TEST(JobJSON, PreinstallExitCodeKeepsAbsentApartFromZero) {
  struct Case {
    const char* body;
    const char* want;
  };
  // The third row uses the lowest signed 32-bit value. The last row shows that keys match in other
  // letter case but are written in the record's own spelling, so ExitCode 3 becomes exitCode 3.
  const Case cases[] = {
      {"{}", R"({"startTime":"","exitCode":null})"},
      {R"({"exitCode":0})", R"({"startTime":"","exitCode":0})"},
      {R"({"exitCode":-2147483648})", R"({"startTime":"","exitCode":-2147483648})"},
      {R"({"phase":"Succeeded","startTime":"2020-01-01T00:00:00Z","exitCode":1,"reason":"r","logs":"a\nb"})",
       R"({"phase":"Succeeded","startTime":"2020-01-01T00:00:00Z","exitCode":1,"reason":"r","logs":"a\nb"})"},
      {R"({"StartTime":"t","ExitCode":3})", R"({"startTime":"t","exitCode":3})"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundTrip<PreinstallStatus>(c.body), c.want) << c.body;
}

TEST(JobJSON, ValidationRecordsRoundTrip) {
  EXPECT_EQ(RoundTrip<ValidationStatus>("{}"),
            R"({"validated":"","requested":"","state":"","last_operation":"","target":{}})");
  // Times stay texts exactly as the service wrote them.
  const char* status = R"({"validated":"2020-01-01 10:00","requested":"whenever","state":"in_progress",
      "last_operation":"install","target":{"override_values":{"a":{"b":1}},"release_name":"r","rillwork":true,
      "workspace_id":"w"}})";
  // The target passes through with just the keys it was given; the empty cluster_id and region
  // that InstallTarget would write do not appear.
  EXPECT_EQ(RoundTrip<ValidationStatus>(status), Canon(status));

  EXPECT_EQ(RoundTrip<InstallTarget>("{}"),
            R"({"cluster_id":"","cluster_name":"","namespace":"","override_values":null,"rillwork":false,)"
            R"("workspace_id":"","region":""})");
  // Missing override_values is written as null above, but a given empty object stays {}.
  EXPECT_EQ(RoundTrip<InstallTarget>(R"({"override_values":{}})"),
            R"({"cluster_id":"","cluster_name":"","namespace":"","override_values":{},"rillwork":false,)"
            R"("workspace_id":"","region":""})");

  // Empty cluster_id, override_values and entitlement_apikey are left out, yet the nested rillwork
  // object is written even when it has nothing inside.
  EXPECT_EQ(RoundTrip<OfferingRequestBody>("{}"), R"({"rillwork":{}})");
  OfferingRequestBody body;
  body.ClusterID = "c1";
  // Here replicas is set before image, and tag before repo, but both levels are written in key
  // order: image before replicas, repo before tag.
  body.OverrideValues["replicas"] = 2;
  body.OverrideValues["image"] = JSON::object({{"tag", "1.0"}, {"repo", "r&d"}});
  body.Rillwork.Tags = {"t"};
  body.EntitlementAPIKey = "key";
  EXPECT_EQ(ToJSONText(body),
            R"({"cluster_id":"c1","override_values":{"image":{"repo":"r\u0026d","tag":"1.0"},"replicas":2},)"
            R"("entitlement_apikey":"key","rillwork":{"tags":["t"]}})");
}

}  // namespace
