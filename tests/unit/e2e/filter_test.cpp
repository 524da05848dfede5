// The filter commands get, options, create and delete through the
// development host against the emulator.
#include <gtest/gtest.h>

#include "filters_support.h"
#include "host_fixture.h"

namespace e2e {
namespace {

// Runs the filter commands as child processes and checks their exit status, their output and what
// the emulator stored or logged. A test starts its own Host, which signs in before the first
// command, and then typically creates a filter and reads it back, as JSON for the stored terms or
// as a table for the names shown to people. The fixture supplies a temporary directory for
// category files and the request log. Mark before a command and Changes after it tell whether that
// command sent anything other than a GET. Error texts are looked up as substrings of stderr.
const std::string kNoPermission =
    "You do not have the permission to create an account-level filter. Contact an account administrator to request "
    "IAM administrator permission in the Vendrel service.";

// Builds the error for one piece of a --category list. The piece appears as it was typed, so
// "DEV_OPS" stays in capitals. The result is searched for in stderr, so its wording has to agree
// with the command's output character by character.
std::string CouldNotValidate(const std::string& piece) {
  return "Could not validate category \"" + piece +
         "\". Pleaes verify value by running \"zoltcloud catalog offering category-options\". Either name or a tag "
         "value is valid";
}

// The ID of a global catalog object found by its programmatic name.
std::string ObjectID(const Host& host, const std::string& name) {
  // Goes through the command under test instead of a fixed ID, so the expectations follow whatever
  // identifiers the emulator hands out.
  auto r = host.Catalog({"ktsearch", name, "--output", "json"});
  // With exceptions turned off, unreadable output becomes a discarded value that is not an object,
  // so a failed search ends in "" and the caller's ASSERT_FALSE reports it.
  JSON page = JSON::parse(r.out, nullptr, false);
  if (!page.is_object()) return "";
  // A search may return more than the wanted object, so only an entry whose name is exactly equal
  // counts. If "resources" is absent, the lookup yields null and the loop runs zero times.
  for (const auto& o : page["resources"])
    if (o["name"] == name) return o["id"];
  return "";
}

// Shared state of the tests: a directory and a log reader. The Host is a local variable of the
// test body, so it is destroyed, and its emulator with it, before these members are.
class FilterCommands : public ::testing::Test {
 protected:
  // Must be declared before log_, whose initializer calls dir_.path(); members are initialized in
  // the order of their declaration.
  testsupport::TempDir dir_;
  RequestLog log_{dir_.path() + "/requests.log"};
};

TEST_F(FilterCommands, CatalogFilterCreatedReadAsTableAndJSONThenReset) {
  Host host(log_.Args());
  // Both IDs are needed because filters store identifiers: the expected JSON is assembled from
  // them, and redis is also passed to --exclude-list directly as an ID.
  const std::string storage = ObjectID(host, "object-storage");
  const std::string redis = ObjectID(host, "redis-cache");
  ASSERT_FALSE(storage.empty());
  ASSERT_FALSE(redis.empty());
  // Snapshot taken before any filter command, to be compared at the end with the same catalog
  // after create and delete.
  auto before = JSON::parse(host.Catalog({"get", "--catalog", "Dev Catalog", "--output", "json"}).out);

  // Mixes the accepted spellings on purpose: FALSE in capitals, a category by name in another
  // letter case, one offering by programmatic name and the other by ID. "DATABASES" matches only
  // as a name and so adds the single term "databases".
  auto r = host.Catalog({"filter", "create", "--catalog", "Dev Catalog", "--include-all", "FALSE", "--provider",
                         "zolt_created,bitnami_created", "--category", "DATABASES,storage", "--include-list",
                         "object-storage", "--exclude-list", redis});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("OK"), std::string::npos) << Describe(r);

  r = host.Catalog({"filter", "get", "--catalog", "Dev Catalog", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Stored as tags and identifiers; every rule includes (include-all is false).
  // "storage" is both the name (any letter case: its first tag) and a tag
  // (the piece itself) of the Storage category, so it adds two terms.
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::parse(R"({
      "include_all": false,
      "category_filters": {
        "category": {"include": true, "filter": {"filter_terms": ["databases", "storage", "storage"]}},
        "provider": {"include": true, "filter": {"filter_terms": ["zolt_created", "bitnami_created"]}}},
      "id_filters": {"include": {"filter_terms": [")" + storage + R"("]},
                     "exclude": {"filter_terms": [")" + redis + R"("]}}})"))
      << r.out;

  r = host.Catalog({"filter", "get", "--catalog", "Dev Catalog"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The same filter with names in place of stored values: zolt_created becomes Zolt, and the two
  // IDs become the display names of their objects. The first column is as wide as its longest
  // entry plus three spaces, here "category" with 8 + 3 = 11 characters.
  EXPECT_EQ(TrimmedLines(r.out), (std::vector<std::string>{"",
                                                            "Excluding Zolt Cloud Catalog",
                                                            "",
                                                            "Type       Include   Tags",
                                                            "category   true      Databases,Storage,Storage",
                                                            "Provider   true      Zolt,Bitnami",
                                                            "",
                                                            "Include",
                                                            "Object Storage",
                                                            "",
                                                            "Exclude",
                                                            "Databases for Redis",
                                                            ""}))
      << r.out;

  r = host.Catalog({"filter", "delete", "--catalog", "Dev Catalog"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  r = host.Catalog({"filter", "get", "--catalog", "Dev Catalog", "--output", "json"});
  // A reset filter has no "category_filters" member at all, while "id_filters" remains as an empty
  // object. Comparing the whole document catches a rule that is left behind.
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::parse(R"({"include_all": true, "id_filters": {}})")) << r.out;
  // Only the filter changed.
  auto after = JSON::parse(host.Catalog({"get", "--catalog", "Dev Catalog", "--output", "json"}).out);
  // Iterates over pointers so that erase works on the two documents themselves and not on copies.
  // "updated" has to go because the catalog was written in between; erasing a key that is absent
  // does nothing.
  for (auto* doc : {&before, &after}) {
    doc->erase("catalog_filters");
    doc->erase("updated");
  }
  EXPECT_EQ(before, after);
}

TEST_F(FilterCommands, AccountFilterReplacedWholeAndResetAfterThePermissionTest) {
  Host host(log_.Args());
  // Without --catalog the command works on the account's filter. The provider and compliance rules
  // set here exist only to be gone after the next create.
  auto r = host.Catalog({"filter", "create", "--include-all", "true", "--provider", "a,b", "--compliance", "hipaa"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // A second create keeps nothing of the first.
  r = host.Catalog({"filter", "create", "--include-all", "t", "--release", "zolt_beta"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The output format is accepted in capitals too.
  r = host.Catalog({"filter", "get", "--output", "JSON"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // include_all is true, so the rule is stored with include false, the reverse of the catalog
  // test, where FALSE gave rules with include true. Since whole documents are compared, a provider
  // or compliance rule surviving from the first create would fail here.
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::parse(R"({"include_all": true,
      "category_filters": {"release": {"include": false, "filter": {"filter_terms": ["zolt_beta"]}}},
      "id_filters": {}})"))
      << r.out;
  r = host.Catalog({"filter", "get"});
  // The longest first-column entry is now "Release", so the column is 7 + 3 = 10 characters wide,
  // one less than in a table with a category row. No Include or Exclude section follows, because
  // no identifiers are stored.
  EXPECT_EQ(TrimmedLines(r.out), (std::vector<std::string>{"", "Including Zolt Cloud Catalog", "",
                                                            "Type      Include   Tags", "Release   false     Beta",
                                                            ""}))
      << r.out;

  // No flags at all: the same as delete.
  r = host.Catalog({"filter", "create"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  r = host.Catalog({"filter", "get", "--output", "json"});
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::parse(R"({"include_all": true, "id_filters": {}})")) << r.out;
  // The filter is already in its reset state here, so this also shows that deleting a filter that
  // is not set succeeds and prints OK.
  r = host.Catalog({"filter", "delete"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("OK"), std::string::npos);
}

TEST_F(FilterCommands, CategoryRulesShownByNameAlsoWhenExcludingOrWithoutTerms) {
  // A piece that is the name of one category and a tag of another adds two
  // terms; terms that name no category disappear from the table.
  const std::string categories = dir_.path() + "/categories.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the emulator is started with it. "Storage" is spelled to be a name in the first entry and a
  // tag in the second.
  std::ofstream(categories) << R"([
      {"display_name": {"en": "Storage"}, "tags": ["storage", "disk"]},
      {"display_name": {"en": "Archive"}, "tags": ["Storage"]},
      {"display_name": {"en": "Untagged"}, "tags": []}])";
  Host host({"--categories", categories});
  // Traced through the list: "Storage" names the first category and gives its first tag "storage",
  // then equals the tag of Archive and gives "Storage"; "disk" is only a tag and gives itself.
  // That makes three terms from two pieces. Without --include-all the rule gets include false.
  auto r = host.Catalog({"filter", "create", "--category", "Storage,disk"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  r = host.Catalog({"filter", "get", "--output", "json"});
  EXPECT_EQ(JSON::parse(r.out, nullptr, false)["category_filters"]["category"],
            JSON::parse(R"({"include": false, "filter": {"filter_terms": ["storage", "Storage", "disk"]}})"))
      << r.out;
  r = host.Catalog({"filter", "get"});
  auto lines = TrimmedLines(r.out);
  // The names follow the order of the categories, not of the terms. Storage is listed twice, for
  // "storage" and "disk", and then Archive for "Storage"; term order would have put Archive in the
  // middle.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "category   false     Storage,Storage,Archive"), lines.end()) << r.out;

  // A category without tags cannot be chosen by its name.
  r = host.Catalog({"filter", "create", "--include-all", "false", "--category", "untagged"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find(CouldNotValidate("untagged")), std::string::npos) << Describe(r);

  // An including rule stored without terms shows an empty term list.
  emutest::Session s(host.Emulator());
  // Writes the settings straight into the emulator, bypassing create, so that the category rule
  // has no "filter" member at all.
  auto put = s.Put("/api/v1-beta/catalogaccount",
                   JSON::parse(R"({"account_filters": {"include_all": false, "id_filters": {},
                                   "category_filters": {"category": {"include": true}}}})"));
  ASSERT_EQ(put.status, 200) << put.raw;
  r = host.Catalog({"filter", "get"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The lines are trimmed, so the row of a rule with no terms ends after "true".
  EXPECT_EQ(TrimmedLines(r.out), (std::vector<std::string>{"", "Excluding Zolt Cloud Catalog", "",
                                                            "Type       Include   Tags", "category   true", ""}))
      << r.out;
}

TEST_F(FilterCommands, OptionsListTheBuiltInValuesAndTheCategories) {
  // No filter is set up first: options describes what can be chosen, not what is stored.
  Host host(log_.Args());
  auto r = host.Catalog({"filter", "options", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON j = JSON::parse(r.out, nullptr, false);
  // Arrays compare by position, so these expectations fix the order of the values as well as their
  // presence.
  EXPECT_EQ(j["format_kind"], JSON::parse(R"(["ves_sora", "helm", "terraform"])"));
  EXPECT_EQ(j["deployment_target"], JSON::parse(R"(["target_kbx", "target_ocx"])"));
  EXPECT_EQ(j["provider"], JSON::parse(R"(["zolt_created", "bitnami_created", "zolt_community",
                                          "zolt_third_party", "zolt_experimental"])"));
  EXPECT_EQ(j["pricing_plan"], JSON::parse(R"(["lite", "free"])"));
  EXPECT_EQ(j["compliance"], JSON::parse(R"(["eu_access", "hipaa", "rc_compatible", "service_endpoint_supported"])"));
  EXPECT_EQ(j["release"], JSON::parse(R"(["zolt_beta", "dedicated", "zolt_deprecated"])"));
  EXPECT_EQ(j["type"], JSON::parse(R"(["iaas", "offering", "service", "template", "runtime"])"));
  // Has to hold before the elements are indexed below. Unlike the lists above, the entries here
  // are category objects, with display names and tags, as the service delivers them.
  ASSERT_TRUE(j["category"].is_array());
  EXPECT_EQ(j["category"][0]["display_name"]["en"], "AI / Machine Learning");
  EXPECT_EQ(j["category"].size(), 10u);

  r = host.Catalog({"filter", "options"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = TrimmedLines(r.out);
  // Guards the two fixed indexes that follow; indexing past the end of a vector is undefined
  // behaviour, so this must stop the test and not merely record a failure.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Offering format   ID");
  EXPECT_EQ(lines[1], "Ves Soras         ves_sora");
  // Found by content because its position depends on how many rows the preceding tables print. The
  // widths are part of the text: "category" is padded to 25 columns.
  auto header = std::find(lines.begin(), lines.end(), "category                 Tags");
  // Ends the test before the iterator is used, since the end iterator must not be advanced or
  // dereferenced.
  ASSERT_NE(header, lines.end()) << r.out;
  EXPECT_EQ(*std::next(header), "AI / Machine Learning    ai,machine_learning");
  EXPECT_EQ(lines.back(), "Storage                  storage");
  EXPECT_EQ(r.out.find("OK"), std::string::npos) << "options prints no OK line";
}

// Each row of the failure table: the error, and nothing changed.
TEST_F(FilterCommands, FailuresSendNothing) {
  Host host(log_.Args());
  // One failing command line and the text its stderr must contain. The rows show that the
  // --include-all value is trimmed and lower-cased before it is quoted ("YES" is reported as
  // "yes"), and that an empty piece between two commas is looked up like any other instead of
  // being skipped.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"filter", "create", "--include-all", "yes", "--provider", "a"},
       "The --include-all value \"yes\" is not a boolean. Use true or false."},
      {{"filter", "create", "--include-all", "YES"}, "The --include-all value \"yes\" is not a boolean."},
      {{"filter", "create", "--include-all", "  "}, "The --include-all value \"\" is not a boolean."},
      // Below behaviour level 1.0 the first positional argument stands in.
      {{"filter", "create", ""}, "The --include-all value \"\" is not a boolean."},
      {{"filter", "create", "--include-list", "object-storage,no-such-thing"},
       "Could not find offering no-such-thing. There is only support at the moment for ID's and programmatic name"},
      {{"filter", "create", "--exclude-list", "object-storage,,key-vault"}, "Could not find offering ."},
      {{"filter", "create", "--category", "storage,nonsense"}, CouldNotValidate("nonsense")},
      // Tags compare exactly, names in any letter case.
      {{"filter", "create", "--category", "DEV_OPS"}, CouldNotValidate("DEV_OPS")},
      {{"filter", "create", "--catalog", "No Such Catalog", "--provider", "a"}, kCatalogNotFound},
      {{"filter", "get", "--catalog", "No Such Catalog"}, kCatalogNotFound},
      {{"filter", "delete", "--catalog", "No Such Catalog"}, kCatalogNotFound},
  };
  for (const auto& c : cases) {
    // Sets the starting point anew for each row, so the requests of the sign-in and of earlier
    // rows do not count as changes.
    log_.Mark();
    auto r = host.Catalog(c.args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("FAILED"), std::string::npos) << Describe(r);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << Describe(r);
    // args[2] labels the failing row. It exists in all of them; a new row needs at least three
    // words.
    EXPECT_EQ(log_.Changes(), std::vector<std::string>{}) << c.args[2];
  }
  // A piece that equals a category's name in other letter case is that
  // category's first tag.
  ASSERT_EQ(host.Catalog({"filter", "create", "--category", "dEVELOPER tOOLS"}).status, 0);
  auto j = JSON::parse(host.Catalog({"filter", "get", "--output", "json"}).out, nullptr, false);
  // The piece is no exact tag, so it adds one term, not two. The earlier row with "DEV_OPS" fails
  // because that is neither a category's name nor, in capitals, its tag.
  EXPECT_EQ(j["category_filters"]["category"]["filter"]["filter_terms"], JSON::parse(R"(["dev_ops"])"));
}

TEST_F(FilterCommands, AccountLevelWithoutPermission) {
  // The log arguments are written out because log_.Args() holds only those two words and the deny
  // switch has to come along. The path must equal the one log_ reads.
  Host host({"--deny", "account-filter", "--log", dir_.path() + "/requests.log"});
  for (std::vector<std::string> args : {std::vector<std::string>{"filter", "create", "--provider", "a"},
                                        std::vector<std::string>{"filter", "delete"}}) {
    // Without this the second command's check could be satisfied by the permission request of the
    // first.
    log_.Mark();
    auto r = host.Catalog(args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(kNoPermission), std::string::npos) << Describe(r);
    // Waits for the permission request to reach the log, which can lag behind the end of the
    // command. Only then is it meaningful to look at what came last and at what was changed.
    const auto since = log_.Await("GET /ui/v1/landing/context");
    // Await returns whatever is there when its time is up, possibly nothing, and back() on an
    // empty vector is undefined.
    ASSERT_FALSE(since.empty());
    EXPECT_EQ(since.back(), "GET /ui/v1/landing/context");
    EXPECT_EQ(log_.Changes(), std::vector<std::string>{});
  }
  // The catalog level needs no account permission.
  auto r = host.Catalog({"filter", "create", "--catalog", "Sandbox", "--provider", "a"});
  EXPECT_EQ(r.status, 0) << Describe(r);
}

TEST_F(FilterCommands, CategoryAnswersOfTheWrongShapeAreErrors) {
  const std::string categories = dir_.path() + "/categories.json";
  // The first entry is well formed and only the second has a string where an object belongs. The
  // path in the expected error, /1/display_name, counts from zero and so points at that second
  // entry.
  std::ofstream(categories) << R"([{"display_name": {"en": "Fine"}, "tags": ["fine"]}, {"display_name": "flat"}])";
  Host host({"--categories", categories, "--log", dir_.path() + "/requests.log"});
  const std::string unreadable =
      "The category service answered in a form that cannot be read (at /1/display_name).";
  // A stored category rule to show by name.
  emutest::Session s(host.Emulator());
  auto put = s.Put("/api/v1-beta/catalogaccount",
                   JSON::parse(R"({"account_filters": {"include_all": true, "id_filters": {},
                                   "category_filters": {"category": {"include": false,
                                                                     "filter": {"filter_terms": ["fine"]}}}}})"));
  ASSERT_EQ(put.status, 200) << put.raw;
  // Four commands that need the category list. The last asks only for "fine", which the intact
  // first entry would satisfy, yet the answer is rejected as a whole.
  for (std::vector<std::string> args : {std::vector<std::string>{"filter", "options"},
                                        std::vector<std::string>{"filter", "options", "--output", "json"},
                                        std::vector<std::string>{"filter", "get"},
                                        std::vector<std::string>{"filter", "create", "--category", "fine"}}) {
    log_.Mark();
    auto r = host.Catalog(args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(unreadable), std::string::npos) << Describe(r);
    EXPECT_EQ(log_.Changes(), std::vector<std::string>{});
  }
  // The stored settings themselves are still shown in JSON mode.
  EXPECT_EQ(host.Catalog({"filter", "get", "--output", "json"}).status, 0);
}

TEST_F(FilterCommands, UnreachableCatalogOfObjectsIsTheOperationsError) {
  Host host;
  // Done while the global catalog still answers, because the name has to be resolved to an ID. The
  // stored ID then gives the plain get below something it must look up.
  ASSERT_EQ(host.Catalog({"filter", "create", "--include-list", "object-storage"}).status, 0);
  // The global catalog is not answering: every command that needs it fails.
  std::map<std::string, std::string> down = {{"PANDEX_ENDPOINT", "https://localhost:1"}};
  for (std::vector<std::string> args : {std::vector<std::string>{"filter", "get"},
                                        std::vector<std::string>{"filter", "options"},
                                        std::vector<std::string>{"filter", "create", "--category", "storage"}}) {
    auto r = host.Catalog(args, down);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("FAILED"), std::string::npos) << Describe(r);
  }
  // JSON mode of get shows the stored identifiers without asking for names.
  EXPECT_EQ(host.Catalog({"filter", "get", "--output", "json"}, down).status, 0);
}

}  // namespace
}  // namespace e2e
