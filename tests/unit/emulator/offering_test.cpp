// Offerings imported from archive addresses, the version lifecycle, working
// copies, jobs and filters.
#include "emulator_fixture.h"

namespace emutest {
namespace {

// Returns the new offering's ID and throws on every status but 201, so a test stops at the failed
// import and does not go on with an ID that isn't there. The zip address goes into the query
// unescaped: it must not contain characters such as & or #.
std::string Import(Session& s, const std::string& catalogID, const std::string& zip, bool config = false) {
  Answer a = s.Post("/api/v1-beta/catalogs/" + catalogID + "/import/offerings?zipurl=" + zip +
                    "&includeConfig=" + (config ? "true" : "false"));
  if (a.status != 201) throw std::runtime_error("import failed: " + a.raw);
  return a.body["id"];
}

TEST(EmulatorOfferings, ImportReadsNameVersionAndKindFromTheArchiveName) {
  Emulator emu;
  Session s(emu);
  std::string sandbox = s.CatalogID("Sandbox");
  struct Case {
    const char* zip;
    const char* name;
    const char* version;
    const char* format;
    const char* target;
  };
  // The archive name is split before its version: my-app-1.2.3.tgz gives my-app and 1.2.3. A
  // leading v is dropped and a pre-release suffix stays, so v2.0.0-rc.1 becomes 2.0.0-rc.1. The
  // ending decides the format: .tgz is helm, .tar.gz and .zip are terraform. Among the two helm
  // rows, the one named openshift-db gets the target ocx.
  const Case cases[] = {
      {"https://example.com/charts/my-app-1.2.3.tgz", "my-app", "1.2.3", "helm", "kbx"},
      {"https://example.com/charts/openshift-db-v2.0.0-rc.1.tgz", "openshift-db", "2.0.0-rc.1", "helm", "ocx"},
      {"https://example.com/tf/vpc-zone-0.4.0.tar.gz", "vpc-zone", "0.4.0", "terraform", "terraform"},
      {"http://example.com/tf/bucket-3.1.4.zip", "bucket", "3.1.4", "terraform", "terraform"},
  };
  // All rows go into the same catalog of one emulator. The count of 4 after the loop and the 409
  // row in the next table depend on these imports having stayed there.
  for (const auto& k : cases) {
    Answer a = s.Post("/api/v1-beta/catalogs/" + sandbox + "/import/offerings?zipurl=" + k.zip + "&includeConfig=true");
    ASSERT_EQ(a.status, 201) << k.zip << ": " << a.raw;
    EXPECT_EQ(a.body["name"], k.name) << k.zip;
    EXPECT_EQ(a.body["label"], k.name) << k.zip;
    EXPECT_EQ(a.body["catalog_id"], sandbox);
    EXPECT_EQ(a.body["catalog_name"], "Sandbox");
    const JSON& kind = a.body["kinds"][0];
    EXPECT_EQ(kind["format_kind"], k.format) << k.zip;
    EXPECT_EQ(kind["target_kind"], k.target) << k.zip;
    const JSON& v = kind["versions"][0];
    EXPECT_EQ(v["version"], k.version) << k.zip;
    EXPECT_EQ(v["tgz_url"], k.zip);
    EXPECT_EQ(v["state"]["current"], "new");
    // A version locator starts with the ID of its catalog and a dot; the rest is left unchecked.
    EXPECT_EQ(v["version_locator"].get<std::string>().substr(0, sandbox.size() + 1), sandbox + ".");
    EXPECT_EQ(v["configuration"].size(), 2u) << "includeConfig=true brings the configuration";
    // The state is looked up once more by locator, which shows that the locator in the import
    // answer can really be used.
    EXPECT_EQ(s.State(v["version_locator"]), "new");
  }
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs/" + sandbox + "/offerings").body["total_count"], 4);

  // The 409 row uses a version that does not exist yet, 9.9.9. It is the name my-app that
  // collides: import only creates offerings, and further versions go through the offering's
  // /version path, as the next test does.
  const std::pair<const char*, int> refused[] = {
      {"", 400},                                        // no address
      {"ftp://example.com/a-1.0.0.tgz", 400},           // not http(s)
      {"https://example.com/readme.txt", 400},          // not an archive
      {"https://example.com/no-version.tgz", 400},      // no version in the name
      {"https://example.com/charts/my-app-9.9.9.tgz", 409},  // the offering exists already
  };
  for (const auto& [zip, status] : refused) {
    Answer a = s.Post("/api/v1-beta/catalogs/" + sandbox + "/import/offerings?zipurl=" + zip + "&includeConfig=false");
    EXPECT_EQ(a.status, status) << zip << ": " << a.raw;
  }
  // The archive address is acceptable in itself, so the 404 comes from the unknown catalog.
  EXPECT_EQ(s.Post("/api/v1-beta/catalogs/unknown/import/offerings?zipurl=https://e.com/x-1.0.0.tgz").status, 404);
}

TEST(EmulatorOfferings, ImportVersionUpdateAndDeleteOffering) {
  Emulator emu;
  Session s(emu);
  std::string sandbox = s.CatalogID("Sandbox");
  std::string id = Import(s, sandbox, "https://example.com/charts/my-app-1.0.0.tgz");
  std::string base = "/api/v1-beta/catalogs/" + sandbox + "/offerings/" + id;

  // An empty targetVersion leaves the version to the archive name, here 1.1.0.
  Answer v2 = s.Post(base + "/version?zipurl=https://example.com/charts/my-app-1.1.0.tgz&targetVersion=&includeConfig=false");
  ASSERT_EQ(v2.status, 201) << v2.raw;
  // latest.tgz carries no version, which a plain import refuses with 400. Here targetVersion
  // supplies 2.0.0, so the archive is accepted.
  Answer v3 = s.Post(base + "/version?zipurl=https://example.com/charts/latest.tgz&targetVersion=2.0.0&includeConfig=false");
  ASSERT_EQ(v3.status, 201) << v3.raw;
  // The offering already has a 1.0.0, but in its Helm kind. The same number is free in the
  // Terraform kind, so versions need to be unique only within a kind.
  Answer tf = s.Post(base + "/version?zipurl=https://example.com/tf/my-app-1.0.0.tar.gz&targetVersion=&includeConfig=false");
  ASSERT_EQ(tf.status, 201) << tf.raw;
  Answer got = s.Get(base);
  ASSERT_EQ(got.status, 200);
  ASSERT_EQ(got.body["kinds"].size(), 2u) << "a Terraform archive opens a second kind";
  // The Helm kind comes first because the offering was created from a .tgz. Comparing the complete
  // list also shows that the Terraform 1.0.0 was not added to it.
  std::vector<std::string> helmVersions;
  for (const auto& v : got.body["kinds"][0]["versions"]) helmVersions.push_back(v["version"]);
  EXPECT_EQ(helmVersions, (std::vector<std::string>{"1.0.0", "1.1.0", "2.0.0"}));
  // Version 1.1.0 is already in the Helm kind, so adding it a second time conflicts.
  EXPECT_EQ(s.Post(base + "/version?zipurl=https://example.com/charts/my-app-1.1.0.tgz&targetVersion=").status, 409);
  EXPECT_EQ(s.Post("/api/v1-beta/catalogs/" + sandbox + "/offerings/nope/version?zipurl=https://e.com/a-1.0.0.tgz")
                .status,
            404);

  // Updates carry back the revision that was read; a stale one conflicts.
  JSON offering = got.body;
  // A braced list with a single string becomes a JSON array of one element, not a plain string.
  offering["tags"] = {"network"};
  offering["kinds"] = JSON::array();  // versions are not changed through this call
  Answer put = s.Put(base, offering);
  ASSERT_EQ(put.status, 200) << put.raw;
  EXPECT_EQ(put.body["tags"], JSON({"network"}));
  // The empty kinds array sent above was ignored: both kinds are still there.
  EXPECT_EQ(put.body["kinds"].size(), 2u);
  EXPECT_NE(put.body["_rev"], got.body["_rev"]);
  // The same body is sent again. It still holds the _rev from the first read, which the successful
  // update has since replaced, hence the conflict.
  Answer stale = s.Put(base, offering);
  EXPECT_EQ(stale.status, 409) << stale.raw;

  EXPECT_EQ(s.Delete(base).status, 200);
  EXPECT_EQ(s.Get(base).status, 404);
  // Deleting is not idempotent in its status: the second call finds nothing and answers 404.
  EXPECT_EQ(s.Delete(base).status, 404);
}

// Three seeded versions with different starting states go through one table of operations. The
// rows for the fresh version build on each other, taking it from new through account-published,
// zolt-published and public-published to deprecated, so they cannot be reordered or removed
// singly.
TEST(EmulatorVersions, PublicationMovesAllowedAndRefused) {
  Emulator emu;
  Session s(emu);
  std::string fresh = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  std::string draft = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0-draft");
  std::string deprecated = s.Locator("Dev Catalog", "vpc-landing-zone", "2.0.0");
  auto op = [&](const std::string& locator, const std::string& what) {
    return s.Post("/api/v1-beta/versions/" + locator + "/" + what);
  };
  struct Step {
    std::string locator;
    const char* op;
    int status;
    const char* stateAfter;
  };
  // Each row gives the expected status and the state afterwards. For a 409 that state is the one
  // from before the call, which shows that a refused operation changes nothing. Publishing goes
  // upwards only, and a deprecated version accepts none of the moves tried here.
  const Step steps[] = {
      {fresh, "deprecate", 409, "new"},                  // only published versions are deprecated
      {fresh, "workingcopy", 409, "new"},                // nor copied
      {fresh, "account-publish", 202, "account-published"},
      {fresh, "account-publish", 409, "account-published"},  // already there
      {fresh, "zolt-publish", 202, "zolt-published"},
      {fresh, "account-publish", 409, "zolt-published"},     // no step back down
      {fresh, "public-publish", 202, "public-published"},
      {fresh, "deprecate", 202, "deprecated"},
      {fresh, "deprecate", 409, "deprecated"},
      {fresh, "account-publish", 409, "deprecated"},  // restore first
      {draft, "account-publish", 409, "new"},         // merge first
      {deprecated, "public-publish", 409, "deprecated"},
  };
  for (const auto& st : steps) {
    Answer a = op(st.locator, st.op);
    // A wrong status does not end the loop, so one failing row can make later rows for the same
    // version fail as well. Look at the first failure.
    EXPECT_EQ(a.status, st.status) << st.op << " on " << st.locator << ": " << a.raw;
    EXPECT_EQ(s.State(st.locator), st.stateAfter) << "after " << st.op;
  }
  Answer view = s.Get("/api/v1-beta/versions/" + fresh);
  // The offering has other versions, 1.1.0-draft among them, yet a lookup by locator returns one
  // kind with one version.
  EXPECT_EQ(view.body["kinds"].size(), 1u);
  EXPECT_EQ(view.body["kinds"][0]["versions"].size(), 1u) << "the answer carries only the addressed version";
  EXPECT_EQ(view.body["kinds"][0]["versions"][0]["deprecated"], true);
  EXPECT_EQ(op("nope.nope", "account-publish").status, 404);
}

// The parts of this test share one emulator and run in order, but each works on a different
// version: published, deprecated, seeded as a draft, and new.
TEST(EmulatorVersions, WorkingCopiesMergeAndRestore) {
  Emulator emu;
  Session s(emu);
  // A published version: copy, change the copy, merge it back.
  std::string published = s.Locator("Production Apps", "payments-api", "3.4.0");
  Answer copy = s.Post("/api/v1-beta/versions/" + published + "/workingcopy");
  ASSERT_EQ(copy.status, 200) << copy.raw;
  // This is a reference into copy.body, so copy has to stay unchanged while it is used. The
  // locator is taken out as a string because it is needed much later.
  const JSON& draftVersion = copy.body["kinds"][0]["versions"][0];
  EXPECT_EQ(draftVersion["version"], "3.4.0-draft");
  EXPECT_EQ(draftVersion["state"]["current"], "new");
  std::string draft = draftVersion["version_locator"];
  // The draft created above still exists, so a second copy of the same version is refused until
  // the first is merged.
  EXPECT_EQ(s.Post("/api/v1-beta/versions/" + published + "/workingcopy").status, 409) << "one copy at a time";
  EXPECT_EQ(s.Post("/api/v1-beta/versions/" + published + "/commit").status, 409) << "not a working copy";

  std::string catalogID = s.CatalogID("Production Apps");
  std::string offeringID = s.Offering(catalogID, "payments-api")["id"];
  // The address ends in an open targetVersion, so each call below can append the version it wants
  // reloaded.
  std::string reload = "/api/v1-beta/catalogs/" + catalogID + "/offerings/" + offeringID +
                       "/reload?zipurl=https://example.com/charts/payments-api-3.4.1.tgz&includeConfig=false&targetVersion=";
  // targetVersion picks the existing version whose archive is replaced; the 3.4.1 in the archive
  // name does not rename it. Only the draft may be reloaded, since the published 3.4.0 answers 409
  // and the unknown 9.9.9 answers 404.
  Answer reloaded = s.Put(reload + "3.4.0-draft", std::string());
  ASSERT_EQ(reloaded.status, 200) << reloaded.raw;
  EXPECT_EQ(s.Put(reload + "3.4.0", std::string()).status, 409) << "a published version is not reloaded";
  EXPECT_EQ(s.Put(reload + "9.9.9", std::string()).status, 404);

  Answer merged = s.Post("/api/v1-beta/versions/" + draft + "/commit");
  ASSERT_EQ(merged.status, 200) << merged.raw;
  const JSON& mergedVersion = merged.body["kinds"][0]["versions"][0];
  // The merge keeps the identity and state of the published version and takes the content of the
  // draft: the locator is the original one, the state is still public-published, and the archive
  // is the 3.4.1 that was loaded into the draft.
  EXPECT_EQ(mergedVersion["version_locator"], published);
  EXPECT_EQ(mergedVersion["tgz_url"], "https://example.com/charts/payments-api-3.4.1.tgz");
  EXPECT_EQ(mergedVersion["state"]["current"], "public-published");
  EXPECT_EQ(s.Get("/api/v1-beta/versions/" + draft).status, 404) << "the working copy is gone";

  // A deprecated version comes back through a working copy and its merge.
  std::string old = s.Locator("Production Apps", "payments-api", "3.3.0");
  Answer oldCopy = s.Post("/api/v1-beta/versions/" + old + "/workingcopy");
  ASSERT_EQ(oldCopy.status, 200) << oldCopy.raw;
  // Making the copy does not yet revive the original. It stays deprecated until the copy is
  // committed.
  EXPECT_EQ(s.State(old), "deprecated");
  ASSERT_EQ(s.Post("/api/v1-beta/versions/" + oldCopy.body["kinds"][0]["versions"][0]["version_locator"].get<std::string>() +
                   "/commit")
                .status,
            200);
  // The restored version comes back as account-published, the lowest of the published states, so
  // wider publication has to be requested again.
  EXPECT_EQ(s.State(old), "account-published");

  // The seeded draft merges into its published original.
  std::string seededDraft = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0-draft");
  // This draft is part of the seeded data, so no workingcopy call comes first. Its version is
  // named like a created one: the original's 1.1.0 with -draft added.
  ASSERT_EQ(s.Post("/api/v1-beta/versions/" + seededDraft + "/commit").status, 200);
  EXPECT_EQ(s.State(s.Locator("Dev Catalog", "nginx-ingress", "1.1.0")), "account-published");

  // Deleting a version removes it and nothing else.
  std::string doomed = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  EXPECT_EQ(s.Delete("/api/v1-beta/versions/" + doomed).status, 200);
  EXPECT_EQ(s.Get("/api/v1-beta/versions/" + doomed).status, 404);
  EXPECT_EQ(s.Delete("/api/v1-beta/versions/" + doomed).status, 404);
  // 1.2.0 belongs to the same offering as the deleted 1.3.0, so its unchanged state shows that the
  // offering and its other versions survived.
  EXPECT_EQ(s.State(s.Locator("Dev Catalog", "nginx-ingress", "1.2.0")), "validated");
}

TEST(EmulatorJobs, ValidationProgressesOverPollsAndChecksItsRequest) {
  // With an hour as the job time, the clock cannot end a job during the test. Progress depends on
  // the number of polls alone, which makes the sequence of states exact.
  Emulator emu({"--job-seconds", "3600", "--job-polls", "3"});
  Session s(emu);
  std::string helm = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  std::string path = "/api/v1-beta/versions/" + helm + "/validation/install";
  // The body is complete apart from the cluster and the namespace, so the first 400 can be put
  // down to those two.
  JSON body = {{"region", "us-south"},
               {"rillwork", {{"name", "ws"}, {"tags", {"cli-validate"}}, {"resource_group_id", "rg"}}}};
  EXPECT_EQ(s.Post(path, body).status, 400) << "a Kubernetes version needs a cluster and namespace";
  // This copy is taken before body gets its cluster fields, so it needs its own. After the erase
  // it lacks only the resource group, which isolates the second 400.
  JSON noGroup = body;
  noGroup["cluster_id"] = "c1";
  noGroup["namespace"] = "ns";
  noGroup["rillwork"].erase("resource_group_id");
  EXPECT_EQ(s.Post(path, noGroup).status, 400);
  // Passing a string sends text that is not valid JSON; this also has to end in 400.
  EXPECT_EQ(s.Post(path, std::string("{oops")).status, 400);

  body["cluster_id"] = "c1";
  body["namespace"] = "ns";
  body["override_values"] = {{"replicaCount", 3}};
  // The 202 also shows that none of the refused requests above left a job behind, because a
  // running one would have caused a 409.
  Answer started = s.Post(path, body);
  ASSERT_EQ(started.status, 202) << started.raw;
  EXPECT_EQ(started.body["cluster_id"], "c1");
  EXPECT_EQ(started.body["region"], "us-south");
  EXPECT_EQ(started.body["override_values"]["replicaCount"], 3);
  // The workspace ID is kept to check that the finished job still reports the same one.
  std::string workspace = started.body["workspace_id"];
  EXPECT_FALSE(workspace.empty());
  EXPECT_EQ(s.Post(path, body).status, 409) << "one validation at a time";

  std::vector<std::string> states;
  // Each GET counts as a poll. With --job-polls 3 the first two report in_progress and the third
  // completes the job; the fourth shows that the result stays as it is.
  for (int i = 0; i < 4; ++i) states.push_back(s.Get(path).body["state"]);
  EXPECT_EQ(states, (std::vector<std::string>{"in_progress", "in_progress", "valid", "valid"}));
  Answer done = s.Get(path);
  EXPECT_EQ(done.body["target"]["workspace_id"], workspace);
  EXPECT_FALSE(done.body["validated"].get<std::string>().empty());
  // A successful validation also moves the version itself from new to validated.
  EXPECT_EQ(s.State(helm), "validated");

  // A Terraform version needs no cluster; a forced failure ends invalid.
  std::string tf = s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0");
  // Only the resource group is given under rillwork, without a region or a workspace name, and
  // that is enough for a Terraform version. The force_failure override makes the job end as
  // invalid.
  JSON failing = {{"rillwork", {{"resource_group_id", "rg"}}}, {"override_values", {{"force_failure", true}}}};
  ASSERT_EQ(s.Post("/api/v1-beta/versions/" + tf + "/validation/install", failing).status, 202);
  std::string last;
  // Three polls complete the job, so the last state read is the final one.
  for (int i = 0; i < 3; ++i) last = s.Get("/api/v1-beta/versions/" + tf + "/validation/install").body["state"];
  EXPECT_EQ(last, "invalid");
  // A failed validation does not mark the version as validated; it is in a published state.
  EXPECT_EQ(s.State(tf), "account-published");
}

TEST(EmulatorJobs, ValidationEndsAfterItsTimeWithoutPolls) {
  // Now the poll limit is out of reach and only the two seconds can end the job.
  Emulator emu({"--job-seconds", "2", "--job-polls", "1000"});
  Session s(emu);
  std::string tf = s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0");
  std::string path = "/api/v1-beta/versions/" + tf + "/validation/install";
  ASSERT_EQ(s.Post(path, JSON{{"rillwork", {{"resource_group_id", "rg"}}}}).status, 202);
  EXPECT_EQ(s.Get(path).body["state"], "in_progress");
  // The wait is longer than the job time by 1.1 seconds, which leaves room for a slow machine.
  // Shortening it towards 2000 ms would make the final check unreliable.
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  EXPECT_EQ(s.Get(path).body["state"], "valid");
}

TEST(EmulatorJobs, PreinstallRunsPerClusterAndNamespace) {
  Emulator emu({"--job-seconds", "3600", "--job-polls", "3"});
  Session s(emu);
  std::string helm = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  // The job is started under /api/v1-beta but its status is read under /ui/v1, where the cluster
  // and namespace in the query select the job.
  std::string status = "/ui/v1/versions/" + helm + "/preinstall?cluster_id=c1&namespace=ns";
  // This lookup comes before the job exists, so it does not use up one of the three polls counted
  // below.
  EXPECT_EQ(s.Get(status).status, 404) << "no job yet";
  EXPECT_EQ(s.Post("/api/v1-beta/versions/" + helm + "/preinstall", JSON{{"namespace", "ns"}}).status, 400)
      << "a cluster version needs the cluster";
  ASSERT_EQ(s.Post("/api/v1-beta/versions/" + helm + "/preinstall", JSON{{"cluster_id", "c1"}, {"namespace", "ns"}})
                .status,
            202);
  std::vector<std::string> phases;
  Answer last;
  // One poll per phase: the first reads Pending, the second Running and the third Succeeded.
  for (int i = 0; i < 3; ++i) {
    last = s.Get(status);
    ASSERT_EQ(last.status, 200) << last.raw;
    // A missing phase is recorded as an empty string, so it shows up in the comparison of the
    // whole list below.
    phases.push_back(last.body.value("phase", ""));
    if (i < 2) {
      EXPECT_TRUE(last.body["exitCode"].is_null()) << "no exit code while running";
    }
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"Pending", "Running", "Succeeded"}));
  EXPECT_EQ(last.body["exitCode"], 0);
  // The same version with cluster c2 has no job, although the one for c1 has finished: jobs are
  // kept apart by cluster.
  EXPECT_EQ(s.Get("/ui/v1/versions/" + helm + "/preinstall?cluster_id=c2&namespace=ns").status, 404);

  // A Terraform version has no preinstall script.
  std::string tf = s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0");
  // The 400 comes from the kind of version and not from the absent body, as preinstall is refused
  // for Terraform.
  EXPECT_EQ(s.Post("/api/v1-beta/versions/" + tf + "/preinstall").status, 400);
}

TEST(EmulatorFilters, AccountFilterDecidesWhichPublicOfferingsShow) {
  Emulator emu;
  Session s(emu);
  // The names are sorted so that the comparisons do not depend on the order of the answer. Each
  // call asks again, so it sees the account filter as it is at that moment.
  auto publicNames = [&] {
    std::vector<std::string> names;
    Answer a = s.Get("/api/v1-beta/offerings?catalog=&select=public&digest=true");
    for (const auto& o : a.body["resources"]) names.push_back(o["name"]);
    std::sort(names.begin(), names.end());
    return names;
  };
  Answer initial = s.Get("/api/v1-beta/catalogaccount");
  ASSERT_EQ(initial.status, 200);
  EXPECT_EQ(initial.body["account_filters"]["include_all"], true);
  // Public offerings come from every account, the other account's included.
  EXPECT_EQ(publicNames(), (std::vector<std::string>{"ml-notebooks", "nginx-ingress", "partner-app", "payments-api"}));

  // With include_all true, a category filter whose include is false takes offerings away. The term
  // network removes nginx-ingress, and the other three public offerings remain.
  JSON excludeNetwork = {{"account_filters",
                          {{"include_all", true},
                           {"category_filters", {{"category", {{"include", false}, {"filter", {{"filter_terms", {"network"}}}}}}}},
                           {"id_filters", JSON::object()}}}};
  ASSERT_EQ(s.Put("/api/v1-beta/catalogaccount", excludeNetwork).status, 200);
  EXPECT_EQ(s.Get("/api/v1-beta/catalogaccount").body, excludeNetwork);
  EXPECT_EQ(publicNames(), (std::vector<std::string>{"ml-notebooks", "partner-app", "payments-api"}));

  std::string payments = s.Offering(s.CatalogID("Production Apps"), "payments-api")["id"];
  // With include_all false, nothing shows unless a filter brings it in. The category and ID
  // filters add up: ml-notebooks is not in the ID list, so it can only come in through target_ocx,
  // and it appears beside payments-api. If both filters had to match, it would be missing.
  JSON onlyOpenShiftPlusOne = {
      {"account_filters",
       {{"include_all", false},
        {"category_filters",
         {{"deployment_target", {{"include", true}, {"filter", {{"filter_terms", {"target_ocx"}}}}}}}},
        {"id_filters", {{"include", {{"filter_terms", {payments}}}}}}}}};
  ASSERT_EQ(s.Put("/api/v1-beta/catalogaccount", onlyOpenShiftPlusOne).status, 200);
  EXPECT_EQ(publicNames(), (std::vector<std::string>{"ml-notebooks", "payments-api"}));
  // The landing context has to report the same filters that were stored through the account call.
  EXPECT_EQ(s.Get("/ui/v1/landing/context").body["account_filters"], onlyOpenShiftPlusOne["account_filters"]);

  // The private selection lists the published software of one catalog.
  Answer priv = s.Get("/api/v1-beta/offerings?catalog=" + s.CatalogID("Dev Catalog") + "&select=private&digest=true");
  // The narrow account filter from above is still in force, yet nginx-ingress is listed here. The
  // filter does not limit the private selection.
  ASSERT_EQ(priv.status, 200);
  std::vector<std::string> names;
  for (const auto& o : priv.body["resources"]) names.push_back(o["name"]);
  // Unlike publicNames, this list is not sorted first, so the order of the answer is checked too.
  EXPECT_EQ(names, (std::vector<std::string>{"nginx-ingress", "redis-operator", "vpc-landing-zone"}));
  EXPECT_EQ(s.Get("/api/v1-beta/offerings?catalog=&select=everything&digest=false").status, 400);
}

TEST(EmulatorFilters, CatalogFilterIsStoredWithTheCatalog) {
  Emulator emu;
  Session s(emu);
  std::string id = s.CatalogID("Sandbox");
  // The whole catalog is read, changed in one field and sent back, so the update carries all the
  // other values as the server gave them.
  JSON catalog = s.Get("/api/v1-beta/catalogs/" + id).body;
  catalog["catalog_filters"] = {
      {"include_all", false},
      {"category_filters", {{"provider", {{"include", true}, {"filter", {{"filter_terms", {"zolt_created"}}}}}}}},
      {"id_filters", {{"exclude", {{"filter_terms", {"abc"}}}}}}};
  ASSERT_EQ(s.Put("/api/v1-beta/catalogs/" + id, catalog).status, 200);
  // The stored filter must come back unchanged from both the catalog itself and its UI context.
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs/" + id).body["catalog_filters"], catalog["catalog_filters"]);
  EXPECT_EQ(s.Get("/ui/v1/catalogs/" + id + "/context").body["catalog_filters"], catalog["catalog_filters"]);
}

}  // namespace
}  // namespace emutest
