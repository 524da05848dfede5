// Commands that read a record, change one member and send it back (offering
// add-category, filter create and delete at catalog level) send the record as
// the service stored it, through the development host against an emulator
// that replaces the whole stored record on an update: members the plug-in does
// not model survive at every level, in their order, and only the change is
// new.
#include <gtest/gtest.h>

#include "offering2_fixture.h"

namespace e2e {
namespace {

// Member order matters here.
using Ordered = nlohmann::ordered_json;

Ordered ParseOrdered(const std::string& text) { return Ordered::parse(text, nullptr, false); }

// The one request since the mark that changed something.
LoggedRequest OnlyChange(ObservedHost& h) {
  auto changes = h.ChangesSince();
  if (changes.size() != 1) throw std::runtime_error("expected one change:\n" + h.Describe());
  return changes[0];
}

// A host over an emulator that replaces whole records and logs bodies.
std::vector<std::string> ReplacingEmulator() { return {"--replace-kinds", "--log-requests"}; }

TEST(WriteBack, AddCategorySendsTheOfferingAsStoredWithOnlyTheTagAdded) {
  ObservedHost h(ReplacingEmulator());
  auto& s = h.Direct();
  const std::string catalog = s.CatalogID("Dev Catalog");
  // Members the plug-in does not model in the offering, its kind, version,
  // configuration entry and plan, stored by the emulator as sent.
  JSON o = s.Offering(catalog, "nginx-ingress");
  const std::string path = "/api/v1-beta/catalogs/" + catalog + "/offerings/" + o["id"].get<std::string>();
  o["x_offering"] = {{"owner", "team-a"}, {"weights", {1, 2.5, -3}}};
  JSON& kind = o["kinds"][0];
  kind["x_kind"] = {{"arch", "arm64"}};
  ASSERT_FALSE(kind["plans"].empty());
  kind["plans"][0]["x_plan"] = {{"sla", 99.9}};
  JSON& version = kind["versions"][0];
  version["x_version"] = JSON::array({"signed"});
  if (!version.contains("configuration")) version["configuration"] = {{{"key", "replicas"}, {"type", "int"}}};
  version["configuration"][0]["x_config"] = {{"widget", "slider"}};
  auto put = s.Put(path, o);
  ASSERT_EQ(put.status, 200) << put.raw;
  const Ordered before = ParseOrdered(s.Get(path).raw);
  ASSERT_TRUE(before.contains("x_offering")) << before.dump();
  ASSERT_TRUE(before["kinds"][0]["versions"][0]["configuration"][0].contains("x_config")) << before.dump();

  h.Mark();
  auto r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "ai"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  const LoggedRequest change = OnlyChange(h);
  EXPECT_EQ(change.method + " " + change.path, "PUT " + path);
  Ordered expected = before;
  expected["tags"].push_back("ai");
  EXPECT_EQ(ParseOrdered(change.body).dump(), expected.dump()) << "the body is the answer with the tag appended";

  JSON after = s.Get(path).body;
  EXPECT_EQ(after["tags"], JSON({"network", "containers", "ai"}));
  JSON stored = JSON::parse(before.dump());
  for (const char* changed : {"tags", "_rev", "updated"}) {
    stored.erase(changed);
    after.erase(changed);
  }
  EXPECT_EQ(after, stored) << "the emulator stored the body whole";

  // A tag the offering carries: the record decides, nothing is sent.
  h.Mark();
  r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "ai"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("the tag provided is already in use for this offering"), std::string::npos) << Describe(r);
  EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
}

TEST(WriteBack, CatalogFilterCreateAndDeleteChangeOnlyTheFilter) {
  ObservedHost h(ReplacingEmulator());
  auto& s = h.Direct();
  const std::string id = s.CatalogID("Dev Catalog");
  const std::string path = "/api/v1-beta/catalogs/" + id;
  JSON c = s.Get(path).body;
  c["x_catalog"] = {{"cost_center", "cc-7"}, {"labels", {"a", "b"}}};
  c["x_flag"] = false;
  auto put = s.Put(path, c);
  ASSERT_EQ(put.status, 200) << put.raw;

  struct Step {
    std::vector<std::string> args;
    std::string filter;  // the filter member sent, as the plug-in writes it
  };
  const std::vector<Step> steps = {
      {{"filter", "create", "--catalog", "Dev Catalog", "--include-all", "false", "--provider", "zolt_created"},
       R"({"include_all":false,"category_filters":{"provider":{"include":true,"filter":{"filter_terms":)"
       R"(["zolt_created"]}}},"id_filters":{}})"},
      {{"filter", "delete", "--catalog", "Dev Catalog"}, R"({"include_all":true,"id_filters":{}})"},
  };
  for (const auto& step : steps) {
    const Ordered before = ParseOrdered(s.Get(path).raw);
    ASSERT_TRUE(before.contains("x_catalog")) << before.dump();
    h.Mark();
    auto r = h.Catalog(step.args);
    ASSERT_EQ(r.status, 0) << step.args[1] << "\n" << Describe(r);
    const LoggedRequest change = OnlyChange(h);
    EXPECT_EQ(change.method + " " + change.path, "PUT " + path) << step.args[1];
    Ordered expected = before;
    expected["catalog_filters"] = ParseOrdered(step.filter);
    EXPECT_EQ(ParseOrdered(change.body).dump(), expected.dump()) << step.args[1];
    EXPECT_NE(change.body.find("\"catalog_filters\":" + step.filter), std::string::npos) << change.body;

    JSON after = s.Get(path).body;
    EXPECT_EQ(after["catalog_filters"], JSON::parse(step.filter)) << step.args[1];
    EXPECT_EQ(after["x_catalog"], c["x_catalog"]) << step.args[1];
    EXPECT_EQ(after["x_flag"], false) << step.args[1];
  }
}

}  // namespace
}  // namespace e2e
