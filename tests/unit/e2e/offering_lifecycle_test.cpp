// One offering through its whole life, command by command, with the
// emulator's state read back after each step.
#include <gtest/gtest.h>

#include <fstream>

#include "offering2_fixture.h"

namespace e2e {
namespace {

// The versions of the team-app offering of the Sandbox: text -> record.
std::map<std::string, JSON> TeamAppVersions(emutest::Session& s) {
  std::map<std::string, JSON> out;
  JSON list = s.Get("/api/v1-beta/catalogs/" + s.CatalogID("Sandbox") + "/offerings").body["resources"];
  for (const auto& o : list) {
    if (o["name"] != "team-app") continue;
    for (const auto& k : o["kinds"]) {
      for (const auto& v : k["versions"]) out[v["version"]] = v;
    }
  }
  return out;
}

std::string StateOf(const JSON& version) { return version["state"].value("current", ""); }

TEST(OfferingLifecycle, FromImportToRemoval) {
  // Each validation ends on its first status read.
  ObservedHost h({"--job-polls", "1"});
  auto& s = h.Direct();
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "offering");
    auto r = h.Catalog(args);
    EXPECT_EQ(r.status, 0) << args[1] << "\n" << Describe(r);
    return r;
  };

  // Import an offering from a zip URL, then a second version.
  run({"create", "--catalog", "Sandbox", "--zipurl", "https://example.com/charts/team-app-1.0.0.tgz"});
  auto versions = TeamAppVersions(s);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(StateOf(versions["1.0.0"]), "new");
  run({"import-version", "--catalog", "Sandbox", "--offering", "team-app", "--zipurl",
       "https://example.com/charts/team-app-1.1.0.tgz"});
  versions = TeamAppVersions(s);
  ASSERT_EQ(versions.count("1.1.0"), 1u);
  const std::string vl = versions["1.1.0"]["version_locator"];

  // Validate it with override values from a file.
  const std::string values = h.host().TempPath("values.json");
  std::ofstream(values) << R"({"replicaCount": 3, "image": {"tag": "1.1.0"}})";
  run({"validate", "--vl", vl, "--cluster", "c1", "--namespace", "team", "--override-values", values});
  auto r = run({"validate-status", "--vl", vl, "--output", "json"});
  EXPECT_EQ(JSON::parse(r.out, nullptr, false).value("state", ""), "valid") << r.out;
  EXPECT_EQ(s.State(vl), "validated");
  EXPECT_EQ(TeamAppVersions(s)["1.1.0"]["validation"]["target"]["override_values"],
            JSON({{"replicaCount", 3}, {"image", {{"tag", "1.1.0"}}}}));

  run({"publish-to-account", "--vl", vl});
  EXPECT_EQ(s.State(vl), "account-published");

  // A draft, refreshed from another archive and merged back.
  run({"create-draft", "--vl", vl});
  versions = TeamAppVersions(s);
  ASSERT_EQ(versions.count("1.1.0-draft"), 1u);
  const std::string draft = versions["1.1.0-draft"]["version_locator"];
  EXPECT_EQ(StateOf(versions["1.1.0-draft"]), "new");
  run({"refresh-version", "--vl", draft, "--zipurl", "https://example.com/charts/team-app-1.1.1.tgz"});
  EXPECT_EQ(TeamAppVersions(s)["1.1.0-draft"]["tgz_url"], "https://example.com/charts/team-app-1.1.1.tgz");
  EXPECT_EQ(TeamAppVersions(s)["1.1.0"]["tgz_url"], "https://example.com/charts/team-app-1.1.0.tgz");
  run({"merge-draft", "--vl", draft});
  versions = TeamAppVersions(s);
  EXPECT_EQ(versions.count("1.1.0-draft"), 0u);
  EXPECT_EQ(versions["1.1.0"]["tgz_url"], "https://example.com/charts/team-app-1.1.1.tgz");
  EXPECT_EQ(StateOf(versions["1.1.0"]), "account-published");

  // Deprecate, then restore: a working copy of the deprecated version.
  run({"deprecate", "--vl", vl});
  EXPECT_EQ(s.State(vl), "deprecated");
  h.Mark();
  run({"restore", "--vl", vl});
  auto changes = h.ChangesSince();
  ASSERT_EQ(changes.size(), 1u) << h.Describe();
  EXPECT_EQ(changes[0].path, "/api/v1-beta/versions/" + vl + "/workingcopy");
  versions = TeamAppVersions(s);
  EXPECT_EQ(StateOf(versions["1.1.0"]), "deprecated");
  ASSERT_EQ(versions.count("1.1.0-draft"), 1u);

  // Two categories, one by its name and one by its tag, then the list.
  run({"add-category", "--catalog", "Sandbox", "--offering", "team-app", "--category", "Networking"});
  run({"add-category", "--catalog", "Sandbox", "--offering", "team-app", "--category", "hipaa"});
  EXPECT_EQ(s.Offering(s.CatalogID("Sandbox"), "team-app")["tags"], JSON({"network", "hipaa"}));
  r = run({"categories", "--catalog", "Sandbox", "--offering", "team-app"});
  auto lines = TextLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "OK");
  EXPECT_TRUE(lines[2].starts_with("Networking   network,networking")) << r.out;
  EXPECT_TRUE(lines[3].starts_with("Security     security,hipaa")) << r.out;

  // The version goes; the first one and the working copy stay.
  run({"delete-version", "--vl", vl});
  EXPECT_EQ(s.State(vl), "status 404");
  versions = TeamAppVersions(s);
  EXPECT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions.count("1.0.0"), 1u);
  EXPECT_EQ(versions.count("1.1.0-draft"), 1u);
}

}  // namespace
}  // namespace e2e
