// Members of stored records that the emulator does not model: kept, answered
// back at every level, and replaced with the body when an update replaces the
// whole record (--replace-kinds).
#include <signal.h>

#include <gtest/gtest.h>

#include "emulator_fixture.h"

namespace emutest {
namespace {

// Works for a fetched offering as well as a listed one, as both hold an id. A record without an id
// makes get throw, which ends the test.
std::string OfferingPath(const std::string& catalog, const JSON& offering) {
  return "/api/v1-beta/catalogs/" + catalog + "/offerings/" + offering["id"].get<std::string>();
}

// The offering with members the emulator does not model in itself, its
// first kind, that kind's first version and configuration entry, and plan.
JSON WithUnmodelled(JSON o) {
  o["x_top"] = {{"a", 1}};
  JSON& kind = o["kinds"][0];
  kind["x_kind"] = "k";
  JSON& version = kind["versions"][0];
  version["x_version"] = {1, 2.5};
  // The next line needs a configuration entry to write to, so a version that has none gets a list
  // with one object in it.
  if (!version.contains("configuration")) version["configuration"] = {{{"key", "replicas"}, {"type", "int"}}};
  version["configuration"][0]["x_config"] = true;
  // A null member still counts as present for contains, so a store that drops nulls would lose
  // "plan" from the found list.
  kind["plans"][0]["x_plan"] = nullptr;
  return o;
}

// Which of the members of WithUnmodelled an answer for the offering holds.
std::vector<std::string> UnmodelledIn(const JSON& o) {
  // The order of the pushes is fixed as top, kind, plan, version, configuration, and kEveryLevel
  // must list them the same way. Only x_top is reported with its value; the others are reported by
  // presence alone.
  std::vector<std::string> found;
  if (o.contains("x_top")) found.push_back("top " + o["x_top"].dump());
  // The record is const here, and nlohmann's const operator[] must not be given an absent key, so
  // contains comes before each optional member is read. A missing level ends the search with what
  // was found so far.
  if (!o.contains("kinds")) return found;
  const JSON& kind = o["kinds"][0];
  if (kind.contains("x_kind")) found.push_back("kind");
  if (kind.contains("plans") && kind["plans"][0].contains("x_plan")) found.push_back("plan");
  if (!kind.contains("versions")) return found;
  const JSON& version = kind["versions"][0];
  if (version.contains("x_version")) found.push_back("version");
  if (version.contains("configuration") && version["configuration"][0].contains("x_config")) {
    found.push_back("configuration");
  }
  return found;
}

// Takes away the top member only and leaves whatever the kinds hold. The caller's record is
// untouched, because the parameter is a copy.
JSON WithoutUnmodelled(JSON o) {
  o.erase("x_top");
  return o;
}

const std::vector<std::string> kEveryLevel = {"top {\"a\":1}", "kind", "plan", "version", "configuration"};

TEST(EmulatorUnmodelled, WholeRecordReplacedKeptAtEveryLevelAndAnswered) {
  Emulator emu({"--replace-kinds"});
  Session s(emu);
  const std::string catalog = s.CatalogID("Dev Catalog");
  JSON o = s.Offering(catalog, "nginx-ingress");
  // WithUnmodelled writes into plans[0]. On an empty list that write would create a plan of its
  // own, and the test would no longer be about a stored one.
  ASSERT_FALSE(o["kinds"][0]["plans"].empty());
  const std::string path = OfferingPath(catalog, o);
  // The baseline: the offering starts with none of these members, so what is found later came from
  // the PUT.
  ASSERT_TRUE(UnmodelledIn(o).empty());

  Answer put = s.Put(path, WithUnmodelled(o));
  ASSERT_EQ(put.status, 200) << put.raw;
  EXPECT_EQ(UnmodelledIn(put.body), kEveryLevel);
  EXPECT_EQ(UnmodelledIn(s.Get(path).body), kEveryLevel);
  EXPECT_EQ(UnmodelledIn(s.Offering(catalog, "nginx-ingress")), kEveryLevel) << "in the listing";
  // The locator comes from the record read before the PUT, so the lookup also shows that the
  // replaced version is still found under it.
  const std::string locator = o["kinds"][0]["versions"][0]["version_locator"];
  Answer version = s.Get("/api/v1-beta/versions/" + locator);
  ASSERT_EQ(version.status, 200) << version.raw;
  EXPECT_EQ(UnmodelledIn(version.body), kEveryLevel) << "in the version lookup";

  // A body without them replaces them away, as the production service would.
  JSON stored = s.Get(path).body;
  // WithoutUnmodelled leaves the kinds alone, so x_kind is erased by hand. The body then lacks two
  // of the five members, and the three it still carries must remain.
  stored["kinds"][0].erase("x_kind");
  put = s.Put(path, WithoutUnmodelled(stored));
  ASSERT_EQ(put.status, 200) << put.raw;
  EXPECT_EQ(UnmodelledIn(s.Get(path).body), (std::vector<std::string>{"plan", "version", "configuration"}));
}

TEST(EmulatorUnmodelled, ByDefaultStoredMembersStayUnlessTheBodyHasThem) {
  Emulator emu;
  Session s(emu);
  const std::string catalog = s.CatalogID("Dev Catalog");
  JSON o = s.Offering(catalog, "nginx-ingress");
  const std::string path = OfferingPath(catalog, o);

  // The stored kinds stay, and with them what lies within them.
  ASSERT_EQ(s.Put(path, WithUnmodelled(o)).status, 200);
  // The body carried all five members, but without the flag its kinds do not replace the stored
  // ones. Just the top one is taken over.
  EXPECT_EQ(UnmodelledIn(s.Get(path).body), std::vector<std::string>{"top {\"a\":1}"});

  // This body leaves x_top out, and the stored value must survive that. With --replace-kinds the
  // same omission removes it.
  JSON stored = s.Get(path).body;
  ASSERT_EQ(s.Put(path, WithoutUnmodelled(stored)).status, 200);
  EXPECT_EQ(UnmodelledIn(s.Get(path).body), std::vector<std::string>{"top {\"a\":1}"});

  stored = s.Get(path).body;
  // A member that is present in the body does overwrite the stored one, here even with another
  // JSON type: the object becomes a string, which dump writes with its quotes.
  stored["x_top"] = "new";
  ASSERT_EQ(s.Put(path, stored).status, 200);
  EXPECT_EQ(UnmodelledIn(s.Get(path).body), std::vector<std::string>{"top \"new\""});
}

TEST(EmulatorUnmodelled, CatalogMembersInEveryAnswerAndTheirReplacement) {
  for (bool replace : {false, true}) {
    // Both modes accept and answer new catalog members alike. They part only at the last check,
    // where the body no longer has x_cat.
    Emulator emu(replace ? std::vector<std::string>{"--replace-kinds"} : std::vector<std::string>{});
    Session s(emu);
    const std::string id = s.CatalogID("Dev Catalog");
    const std::string path = "/api/v1-beta/catalogs/" + id;
    JSON c = s.Get(path).body;
    c["x_cat"] = {{"nested", {1, 2}}};
    c["catalog_filters"]["x_filter"] = "f";
    Answer put = s.Put(path, c);
    ASSERT_EQ(put.status, 200) << put.raw;
    EXPECT_EQ(put.body["x_cat"], c["x_cat"]) << replace;
    EXPECT_EQ(s.Get(path).body["x_cat"], c["x_cat"]) << replace;
    EXPECT_EQ(s.Get(path).body["catalog_filters"]["x_filter"], "f") << replace;
    // Starts as false, so a catalog that is absent from the listing fails the check just as one
    // without the member does.
    bool listed = false;
    const Answer list = s.Get("/api/v1-beta/catalogs");
    for (const auto& entry : list.body["resources"]) {
      if (entry["id"] == id) listed = entry.contains("x_cat");
    }
    EXPECT_TRUE(listed) << replace;

    JSON without = s.Get(path).body;
    without.erase("x_cat");
    ASSERT_EQ(s.Put(path, without).status, 200);
    // With replace false the member is still there after a PUT without it; with replace true it is
    // gone.
    EXPECT_EQ(s.Get(path).body.contains("x_cat"), !replace) << replace;
  }
}

TEST(EmulatorUnmodelled, KeptInTheStateFile) {
  TempDir dir;
  const std::string state = dir.File("state.json");
  std::string path;
  {
    // The block ends the first emulator before the second one opens the same state file. Only path
    // outlives it, which requires the offering to keep its id across the restart.
    Emulator emu({"--replace-kinds", "--state", state});
    Session s(emu);
    const std::string catalog = s.CatalogID("Dev Catalog");
    JSON o = s.Offering(catalog, "nginx-ingress");
    path = OfferingPath(catalog, o);
    ASSERT_EQ(s.Put(path, WithUnmodelled(o)).status, 200);
    JSON c = s.Get("/api/v1-beta/catalogs/" + catalog).body;
    c["x_cat"] = "c";
    ASSERT_EQ(s.Put("/api/v1-beta/catalogs/" + catalog, c).status, 200);
    // The exit status must be 0: after a crash or a kill by the signal, the checks below would not
    // be about an orderly shutdown.
    ASSERT_EQ(emu.Signal(SIGTERM), std::optional<int>(0));
  }
  Emulator emu({"--replace-kinds", "--state", state});
  Session s(emu);
  EXPECT_EQ(UnmodelledIn(s.Get(path).body), kEveryLevel);
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs/" + s.CatalogID("Dev Catalog")).body["x_cat"], "c");
}

}  // namespace
}  // namespace emutest
