// Catalogs, contexts, permission switches and the handling of bad requests.
#include "emulator_fixture.h"

namespace emutest {
namespace {

// Every test starts its own emulator process and logs in through a Session, so what one test
// creates or deletes cannot reach another. The Session helpers return status, raw text and parsed
// JSON, which are compared with the seeded data: four catalogs for the default key, one for the
// other. The last two tests send their requests while a table of cases is being built, then check
// the rows in a loop. Both end by reading the catalog count again to show that the refused
// requests changed nothing.
TEST(EmulatorCatalogs, CreateListGetUpdateDelete) {
  Emulator emu;
  Session s(emu);
  Answer list = s.Get("/api/v1-beta/catalogs");
  ASSERT_EQ(list.status, 200);
  std::vector<std::string> labels;
  for (const auto& c : list.body["resources"]) labels.push_back(c["label"]);
  // Comparing whole vectors checks the order too: the labels must come back in exactly this
  // sequence, which is alphabetical.
  EXPECT_EQ(labels, (std::vector<std::string>{"Dev Catalog", "Production Apps", "Production Archive", "Sandbox"}));
  EXPECT_EQ(list.body["total_count"], 4);

  Answer created = s.Post("/api/v1-beta/catalogs",
                          JSON{{"label", "Team <A>"}, {"resource_group_id", "rg-1"}, {"short_description", ""}});
  ASSERT_EQ(created.status, 201) << created.raw;
  std::string id = created.body["id"];
  EXPECT_EQ(created.body["label"], "Team <A>");
  // The raw text is searched because parsing turns the escape back into the plain character, so
  // the body alone could not show how the label was written.
  EXPECT_NE(created.raw.find("\\u003cA\\u003e"), std::string::npos) << "texts are written with escaped < and >";
  EXPECT_EQ(created.body["resource_group_id"], "rg-1");
  EXPECT_EQ(created.body["catalog_filters"]["include_all"], true);
  EXPECT_EQ(created.body["url"], emu.URL() + "/api/v1-beta/catalogs/" + id);

  Answer got = s.Get("/api/v1-beta/catalogs/" + id);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body["label"], "Team <A>");
  // Four seeded catalogs plus the one created above.
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs").body["total_count"], 5);

  // The update starts from the record as read, so its id still matches the path and only the two
  // changed fields differ.
  JSON changed = got.body;
  changed["short_description"] = "now described";
  changed["tags"] = {"team"};
  Answer put = s.Put("/api/v1-beta/catalogs/" + id, changed);
  ASSERT_EQ(put.status, 200) << put.raw;
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs/" + id).body["short_description"], "now described");
  // An id in the body that contradicts the one in the path is refused; the same record with the
  // matching id was accepted above.
  changed["id"] = "another-id";
  EXPECT_EQ(s.Put("/api/v1-beta/catalogs/" + id, changed).status, 400);

  EXPECT_EQ(s.Delete("/api/v1-beta/catalogs/" + id).status, 200);
  Answer gone = s.Get("/api/v1-beta/catalogs/" + id);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body["status_code"], 404);
  EXPECT_EQ(gone.body["errors"][0]["code"], "not_found");
  // Deleting is not repeatable: the second attempt finds nothing and gets 404.
  EXPECT_EQ(s.Delete("/api/v1-beta/catalogs/" + id).status, 404);
}

// The ids and locators come from the owner's session, since the other account cannot look them up
// itself. A foreign catalog answers 404, the same as one that does not exist, and not 403.
TEST(EmulatorCatalogs, AccountsSeeOnlyTheirOwnCatalogs) {
  Emulator emu;
  Session mine(emu);
  Session other(emu, kOtherAPIKey);
  std::string dev = mine.CatalogID("Dev Catalog");
  ASSERT_EQ(other.Get("/api/v1-beta/catalogs").body["total_count"], 1);
  EXPECT_EQ(other.Get("/api/v1-beta/catalogs/" + dev).status, 404);
  EXPECT_EQ(other.Delete("/api/v1-beta/catalogs/" + dev).status, 404);
  EXPECT_EQ(other.Get("/api/v1-beta/versions/" + mine.Locator("Dev Catalog", "nginx-ingress", "1.0.0")).status, 404);
}

TEST(EmulatorCatalogs, ContextsReportEveryPermissionAsGranted) {
  Emulator emu;
  Session s(emu);
  Answer landing = s.Get("/ui/v1/landing/context");
  ASSERT_EQ(landing.status, 200);
  EXPECT_EQ(landing.body["can_create"], true);
  EXPECT_EQ(landing.body["can_manage_account"], true);
  Answer ctx = s.Get("/ui/v1/catalogs/" + s.CatalogID("Sandbox") + "/context");
  ASSERT_EQ(ctx.status, 200);
  for (const char* flag : {"can_approve_publish_zolt", "can_approve_publish_public", "can_create_workspace",
                           "can_delete", "can_promote", "can_update"}) {
    EXPECT_EQ(ctx.body[flag], true) << flag;
  }
  // An unknown catalog gets no context at all, not one with its flags off.
  EXPECT_EQ(s.Get("/ui/v1/catalogs/no-such-catalog/context").status, 404);
}

// Each switch turns one context flag off and makes the service itself refuse
// the matching operation with 403.
TEST(EmulatorCatalogs, DeniedPermissionsShowInContextsAndAreEnforced) {
  // Eight switches, matched by the eight refused requests below. One is written as a single
  // argument with an equals sign, so both spellings of the option are used.
  Emulator emu({"--deny", "create-catalog", "--deny", "delete-catalog", "--deny", "promote", "--deny",
                "account-filter", "--deny", "create-workspace", "--deny", "publish-zolt", "--deny=publish-public",
                "--deny", "allow-list"});
  Session s(emu);
  Answer landing = s.Get("/ui/v1/landing/context");
  EXPECT_EQ(landing.body["can_create"], false);
  EXPECT_EQ(landing.body["can_manage_account"], false);
  std::string sandbox = s.CatalogID("Sandbox");
  Answer ctx = s.Get("/ui/v1/catalogs/" + sandbox + "/context");
  for (const char* flag : {"can_approve_publish_zolt", "can_approve_publish_public", "can_create_workspace",
                           "can_delete", "can_promote"}) {
    EXPECT_EQ(ctx.body[flag], false) << flag;
  }
  // None of the switches above concerns updating, so this flag must stay on; it shows that a
  // denial does not spread to other flags.
  EXPECT_EQ(ctx.body["can_update"], true);

  // The publish requests aim at this version, which is still in state "new"; a publish that got
  // through would show up in the state check at the end.
  std::string fresh = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  JSON validate = {{"cluster_id", "c1"}, {"namespace", "ns"}, {"rillwork", {{"resource_group_id", "rg"}}}};
  struct Case {
    const char* name;
    Answer answer;
  };
  // The rows are filled from top to bottom, so all eight requests have been sent before the first
  // answer is checked.
  const Case cases[] = {
      {"create catalog",
       s.Post("/api/v1-beta/catalogs", JSON{{"label", "x"}, {"resource_group_id", ""}, {"short_description", ""}})},
      {"delete catalog", s.Delete("/api/v1-beta/catalogs/" + sandbox)},
      {"account publish", s.Post("/api/v1-beta/versions/" + fresh + "/account-publish")},
      {"staff publish", s.Post("/api/v1-beta/versions/" + fresh + "/zolt-publish")},
      {"public publish", s.Post("/api/v1-beta/versions/" + fresh + "/public-publish")},
      {"account filter", s.Put("/api/v1-beta/catalogaccount", JSON{{"account_filters", {{"include_all", true}}}})},
      {"validation", s.Post("/api/v1-beta/versions/" + fresh + "/validation/install", validate)},
      {"allow-list probe", s.Get("/api/v1/f5b77d70-a731-11e9-9a26-9d4beaad98f9")},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.answer.status, 403) << k.name << ": " << k.answer.raw;
    EXPECT_EQ(k.answer.body["errors"][0]["code"], "forbidden") << k.name;
  }
  // An accepted create would give five catalogs and an accepted delete three. If both got through,
  // the count would be four again, and only the 403 checks above would tell.
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs").body["total_count"], 4) << "nothing was created or deleted";
  EXPECT_EQ(s.State(fresh), "new");
}

TEST(EmulatorCatalogs, BadRequestsGetJSONErrorsAndTheServerStaysUp) {
  // The limit separates two rows below: 100000 spaces exceed 4096 bytes and get 413, while the
  // nested arrays take 2000 + 2000 = 4000 bytes, fit, and are refused as JSON with 400.
  Emulator emu({"--max-body", "4096"});
  Session s(emu);
  std::string dev = s.CatalogID("Dev Catalog");
  struct Case {
    const char* name;
    Answer answer;
    int status;
  };
  // Bodies given as std::string go out byte for byte. The broken ones need this, because dump() on
  // a JSON value writes only well-formed JSON and throws on invalid UTF-8.
  const Case cases[] = {
      {"malformed JSON", s.Post("/api/v1-beta/catalogs", std::string("{\"label\": \"x\",")), 400},
      {"not an object", s.Post("/api/v1-beta/catalogs", std::string("[1,2]")), 400},
      {"label not a text",
       s.Post("/api/v1-beta/catalogs", JSON{{"label", 5}, {"resource_group_id", ""}, {"short_description", ""}}), 400},
      {"empty label",
       s.Post("/api/v1-beta/catalogs", JSON{{"label", ""}, {"resource_group_id", ""}, {"short_description", ""}}),
       400},
      {"invalid UTF-8 in body",
       s.Post("/api/v1-beta/catalogs",
              std::string("{\"label\":\"\xff\xfe\",\"resource_group_id\":\"\",\"short_description\":\"\"}")),
       400},
      {"invalid UTF-8 in query",
       s.Post("/api/v1-beta/catalogs/" + dev + "/import/offerings?zipurl=https://h/a%FF-1.0.0.tgz"), 400},
      {"record of the wrong shape", s.Put("/api/v1-beta/catalogs/" + dev, JSON{{"label", {1, 2}}}), 400},
      {"huge body", s.Post("/api/v1-beta/catalogs", std::string(100000, ' ')), 413},
      {"deeply nested JSON", s.Put("/api/v1-beta/catalogaccount", std::string(2000, '[') + std::string(2000, ']')),
       400},
      {"unknown path", s.Get("/api/v1-beta/nothing/here"), 404},
      {"unknown catalog", s.Get("/api/v1-beta/catalogs/nope/offerings"), 404},
      {"unknown version", s.Get("/api/v1-beta/versions/nope.nope"), 404},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.answer.status, k.status) << k.name << ": " << k.answer.raw;
    // A missing status_code counts as 0 and fails the comparison, so the row is reported by name.
    EXPECT_EQ(k.answer.body.value("status_code", 0), k.status) << k.name << ": " << k.answer.raw;
    EXPECT_FALSE(k.answer.body.value("message", "").empty()) << k.name;
  }
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs").status, 200);
  // Still the seeded four: none of the refused creates left a catalog behind.
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs").body["total_count"], 4);
}

}  // namespace
}  // namespace emutest
