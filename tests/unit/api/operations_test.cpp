// Every catalog-management and global-catalog operation on the wire: method,
// target, body, accepted status and the wrap of a pipeline error.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support.h"

namespace apitest {
namespace {

using kt::api::KantileEndpoint;
namespace models = kt::models;

// Drops the value of a result and keeps its error, so that operations with different result types
// fit the one std::function signature of the case tables. What the values hold is checked in the
// tests that call the endpoint directly.
template <class R>
sdk::Status AsStatus(const R& r) {
  // The whole error is passed on, not just its message, because the tests also read error().status
  // after the call.
  if (!r) return std::unexpected(r.error());
  return {};
}

// Answer to the catalog list, which operations read to turn a label into an id. Its one entry
// makes both "my catalog" and "MY CATALOG" end at cat-1 in the expected targets, so letter case
// must not matter in that lookup.
constexpr const char* kCatalogs = R"({"resources":[{"id":"cat-1","label":"My Catalog"}]})";
// The same for the offerings of cat-1: "web app" and "Web App" must both lead to off-1.
constexpr const char* kOfferings = R"({"resources":[{"id":"off-1","label":"Web App"}]})";

// One operation with all that the three table-driven tests need. Method and target serve twice:
// joined as "GET /path" they are the route the fake service answers, and afterwards they are
// compared with the request it saw. A wrong target therefore shows first as a failed call, as no
// answer is registered for it.
struct OpCase {
  const char* name;
  // Takes the endpoint as an argument because the tests build a new Harness for each case and run
  // the call on that one.
  std::function<sdk::Status(KantileEndpoint&)> call;
  std::string method;
  std::string target;
  std::string body;  // expected request body; "" = none
  // The status at which the operation succeeds, 200, 201 or 202 in this table. The second test
  // derives from it another 2xx status that the operation must refuse.
  int success;
  bool upper;  // "Error response from server: " rather than the lower-case wrap
};

// UpdateCatalog takes the id in its target from this record. The other two members do not agree
// with kSampleDocument, so a body written from the record would not match the expected one.
models::Catalog SampleCatalog() {
  models::Catalog c;
  c.ID = "cat-1";
  c.Label = "My Catalog";
  c.ShortDescription = "<b>&";
  return c;
}

// UpdateOffering gets its ids as arguments, so here the members matter as contrast: "3-abc" does
// not occur in kSampleDocument and would give away a body built from the record.
models::Offering SampleOffering() {
  models::Offering o;
  o.ID = "off-1";
  o.Rev = "3-abc";
  o.Label = "Web App";
  return o;
}

// Body for the validation and the preinstall rows. Cases() renders the same value to get the
// expected text, so a change here needs no change there.
models::OfferingRequestBody SampleRequestBody() {
  models::OfferingRequestBody b;
  b.ClusterID = "cl-1";
  b.Region = "eu";
  b.Namespace = "ns";
  b.OverrideValues["replicas"] = 2;
  return b;
}

// An update sends the document, not the record (whose ID names the catalog).
constexpr const char* kSampleDocument = R"({"label":"As stored","x-unmodelled":[1,{"a":null}]})";
// Pairs a record with a document that disagrees with it. For a catalog the record says "My
// Catalog" and the document "As stored"; the update must send the second.
template <class T>
models::Stored<T> SampleStored(T record) {
  // The parsed document is later compared as text with kSampleDocument, so that constant has to
  // stay in the compact form in which the writer renders it.
  return {std::move(record), models::JSON::parse(kSampleDocument)};
}

// Builds the table anew for each test. Expected bodies made with ToJSONText prove that an
// operation sends that rendering, not that the rendering itself is right.
std::vector<OpCase> Cases() {
  const std::string requestJSON = models::ToJSONText(SampleRequestBody());
  models::AccountFilter filter;
  // The SetAccountFilter row captures this filter by value, since the local is gone by the time a
  // test runs the call.
  filter.AccountFilter.IncludeAll = true;
  const std::string filterJSON = models::ToJSONText(filter);
  // Targets are compared as text, so parameter order and escaping are part of the expectation:
  // GetCategories sends the depth "%s", which escapes to %25s, and GetPublicOfferings sends
  // "catalog=" even when the catalog is empty. Where a row passes a label, such as "Web App" to
  // ReloadVersion, the target must carry the id, off-1. Version locators such as cat-1.ver-1 go
  // into the path as given.
  return {
      {"ListCatalogs", [](auto& e) { return AsStatus(e.ListCatalogs()); }, "GET", "/api/v1-beta/catalogs", "", 200,
       false},
      {"GetCatalog", [](auto& e) { return AsStatus(e.GetCatalog("my catalog")); }, "GET",
       "/api/v1-beta/catalogs/cat-1", "", 200, false},
      {"GetCatalogContext", [](auto& e) { return AsStatus(e.GetCatalogContext("cat-1")); }, "GET",
       "/ui/v1/catalogs/cat-1/context", "", 200, false},
      {"CreateCatalog", [](auto& e) { return e.CreateCatalog("New", "rg-9", ""); }, "POST", "/api/v1-beta/catalogs",
       R"({"label":"New","resource_group_id":"rg-9","short_description":""})", 201, false},
      {"GetStoredCatalog", [](auto& e) { return AsStatus(e.GetStoredCatalog("my catalog")); }, "GET",
       "/api/v1-beta/catalogs/cat-1", "", 200, false},
      {"UpdateCatalog", [](auto& e) { return e.UpdateCatalog(SampleStored(SampleCatalog())); }, "PUT",
       "/api/v1-beta/catalogs/cat-1", kSampleDocument, 200, false},
      {"DeleteCatalog", [](auto& e) { return e.DeleteCatalog("MY CATALOG"); }, "DELETE",
       "/api/v1-beta/catalogs/cat-1", "", 200, false},
      {"GetOfferings", [](auto& e) { return AsStatus(e.GetOfferings("cat-1")); }, "GET",
       "/api/v1-beta/catalogs/cat-1/offerings", "", 200, false},
      {"GetOfferingsEach", [](auto& e) { return AsStatus(e.GetOfferingsEach("cat-1", [](models::Offering*) {})); },
       "GET", "/api/v1-beta/catalogs/cat-1/offerings", "", 200, false},
      {"GetPublicOfferings", [](auto& e) { return AsStatus(e.GetPublicOfferings("public", "", true)); }, "GET",
       "/api/v1-beta/offerings?catalog=&select=public&digest=true", "", 200, false},
      {"GetOffering", [](auto& e) { return AsStatus(e.GetOffering("cat-1", "off-1")); }, "GET",
       "/api/v1-beta/catalogs/cat-1/offerings/off-1", "", 200, false},
      {"GetStoredOffering", [](auto& e) { return AsStatus(e.GetStoredOffering("cat-1", "off-1")); }, "GET",
       "/api/v1-beta/catalogs/cat-1/offerings/off-1", "", 200, false},
      {"UpdateOffering", [](auto& e) { return e.UpdateOffering("cat-1", "off-1", SampleStored(SampleOffering())); },
       "PUT", "/api/v1-beta/catalogs/cat-1/offerings/off-1", kSampleDocument, 200, false},
      {"ImportOffering",
       [](auto& e) { return e.ImportOffering("My Catalog", "https://repo.example/app-1.0.tgz", "true"); }, "POST",
       "/api/v1-beta/catalogs/cat-1/import/offerings?zipurl=https%3A%2F%2Frepo.example%2Fapp-1.0.tgz&includeConfig=true",
       "", 201, false},
      {"DeleteOffering", [](auto& e) { return e.DeleteOffering("cat-1", "web app"); }, "DELETE",
       "/api/v1-beta/catalogs/cat-1/offerings/off-1", "", 200, false},
      {"ImportVersion",
       [](auto& e) { return e.ImportVersion("cat-1", "off-1", "1.2.0", "https://r.example/a.tgz", "false"); },
       "POST",
       "/api/v1-beta/catalogs/cat-1/offerings/off-1/version?zipurl=https%3A%2F%2Fr.example%2Fa.tgz&targetVersion=1.2.0&includeConfig=false",
       "", 201, false},
      {"ReloadVersion",
       [](auto& e) { return e.ReloadVersion("cat-1", "Web App", "1.2.0", "https://r.example/a.tgz", "true"); },
       "PUT",
       "/api/v1-beta/catalogs/cat-1/offerings/off-1/reload?zipurl=https%3A%2F%2Fr.example%2Fa.tgz&targetVersion=1.2.0&includeConfig=true",
       "", 200, false},
      {"GetVersion", [](auto& e) { return AsStatus(e.GetVersion("cat-1.ver-1")); }, "GET",
       "/api/v1-beta/versions/cat-1.ver-1", "", 200, true},
      {"ValidateOffering", [](auto& e) { return AsStatus(e.ValidateOffering("cat-1.ver-1", SampleRequestBody())); },
       "POST", "/api/v1-beta/versions/cat-1.ver-1/validation/install", requestJSON, 202, true},
      {"ValidateStatus", [](auto& e) { return AsStatus(e.ValidateStatus("cat-1.ver-1")); }, "GET",
       "/api/v1-beta/versions/cat-1.ver-1/validation/install", "", 200, true},
      {"PreinstallOffering", [](auto& e) { return e.PreinstallOffering("cat-1.ver-1", SampleRequestBody()); },
       "POST", "/api/v1-beta/versions/cat-1.ver-1/preinstall", requestJSON, 202, false},
      {"GetPreinstallStatus", [](auto& e) { return AsStatus(e.GetPreinstallStatus("cat-1.ver-1", "cl-1", "ns")); },
       "GET", "/ui/v1/versions/cat-1.ver-1/preinstall?cluster_id=cl-1&namespace=ns", "", 200, true},
      {"PromoteOfferingToAccount", [](auto& e) { return e.PromoteOfferingToAccount("cat-1.ver-1"); }, "POST",
       "/api/v1-beta/versions/cat-1.ver-1/account-publish", "", 202, true},
      {"PromoteOfferingToZolt", [](auto& e) { return e.PromoteOfferingToZolt("cat-1.ver-1"); }, "POST",
       "/api/v1-beta/versions/cat-1.ver-1/zolt-publish", "", 202, true},
      {"PromoteOfferingToPublic", [](auto& e) { return e.PromoteOfferingToPublic("cat-1.ver-1"); }, "POST",
       "/api/v1-beta/versions/cat-1.ver-1/public-publish", "", 202, true},
      {"DeprecateOffering", [](auto& e) { return e.DeprecateOffering("cat-1.ver-1"); }, "POST",
       "/api/v1-beta/versions/cat-1.ver-1/deprecate", "", 202, true},
      {"CreateDraft", [](auto& e) { return e.CreateDraft("cat-1.ver-1"); }, "POST",
       "/api/v1-beta/versions/cat-1.ver-1/workingcopy", "", 200, true},
      {"MergeDraft", [](auto& e) { return e.MergeDraft("cat-1.ver-1"); }, "POST",
       "/api/v1-beta/versions/cat-1.ver-1/commit", "", 200, true},
      {"DeleteVersion", [](auto& e) { return e.DeleteVersion("cat-1.ver-1"); }, "DELETE",
       "/api/v1-beta/versions/cat-1.ver-1", "", 200, true},
      {"GetAccountFilter", [](auto& e) { return AsStatus(e.GetAccountFilter()); }, "GET",
       "/api/v1-beta/catalogaccount", "", 200, false},
      {"SetAccountFilter", [filter](auto& e) { return e.SetAccountFilter(filter); }, "PUT",
       "/api/v1-beta/catalogaccount", filterJSON, 200, false},
      {"GetLandingContext", [](auto& e) { return AsStatus(e.GetLandingContext()); }, "GET",
       "/ui/v1/landing/context", "", 200, false},
      {"GetPXObject", [](auto& e) { return AsStatus(e.GetPXObject("obj-1")); }, "GET", "/px/api/v1/obj-1", "", 200,
       true},
      {"GetCategories", [](auto& e) { return AsStatus(e.GetCategories()); }, "GET",
       "/px/api/v1/catalog_features_categories?complete=true&depth=%25s", "", 200, true},
      {"SearchServices", [](auto& e) { return AsStatus(e.SearchServices({}, false)); }, "GET",
       "/px/api/v1/?catalog=true&include=true&descending=false&global=false", "", 200, false},
  };
}

// Registers the lists that turn labels into ids. Call it before registering the answer of the
// case: ListCatalogs, GetOfferings and GetOfferingsEach use these same routes as their own, and
// there the later answer with the status under test has to count.
void RouteLookups(FakeService& s) {
  s.On("GET /api/v1-beta/catalogs", {200, kCatalogs});
  s.On("GET /api/v1-beta/catalogs/cat-1/offerings", {200, kOfferings});
}

// Each case gets its own Harness, so routes and recorded requests of one operation cannot
// influence the next.
TEST(Operations, MethodTargetBodyAndStatus) {
  for (const auto& c : Cases()) {
    Harness h;
    RouteLookups(h.service);
    // An empty object must be enough for success in every row, so no operation may insist on a
    // member being present in its answer.
    h.service.On(c.method + " " + c.target, {c.success, "{}"});
    auto st = c.call(h.ep);
    ASSERT_TRUE(st) << c.name << ": " << st.error().message;
    // Lookups come before the request under test. GetCatalog("my catalog") reads the list first
    // and then cat-1, and the last request is the one to compare.
    SeenRequest last = h.service.Last();
    EXPECT_EQ(last.method, c.method) << c.name;
    EXPECT_EQ(last.target, c.target) << c.name;
    EXPECT_EQ(last.body, c.body) << c.name;
    // Expected on each request, also on a GET or DELETE that carries no body.
    EXPECT_EQ(last.Header("Content-Type"), "application/json") << c.name;
  }
}

// An operation accepts exactly its own status, not the whole 2xx range. A 200 where 201 is due is
// as much an error as the reverse.
TEST(Operations, AnotherSuccessStatusIsAnError) {
  for (const auto& c : Cases()) {
    Harness h;
    RouteLookups(h.service);
    // Gives 201 for operations that expect 200, and 200 for those that expect 201 or 202, so the
    // answer is a success by HTTP rules but not the expected one.
    const int other = c.success == 200 ? 201 : 200;
    h.service.On(c.method + " " + c.target, {other, "{}"});
    auto st = c.call(h.ep);
    ASSERT_FALSE(st) << c.name;
    // This text comes without the "error response from server: " prefix that pipeline errors get,
    // whichever letter case the operation uses for it.
    EXPECT_EQ(st.error().message, "Error response from server. Status code: " + std::to_string(other)) << c.name;
  }
}

// Here the lookups succeed and the operation's own request fails, so a second prefix would show
// that the error was wrapped at two levels.
TEST(Operations, PipelineErrorsAreWrappedOnceInTheOperationsLetterCase) {
  for (const auto& c : Cases()) {
    Harness h;
    RouteLookups(h.service);
    h.service.On(c.method + " " + c.target, {404, R"({"message":"no"})"});
    auto st = c.call(h.ep);
    ASSERT_FALSE(st) << c.name;
    // For GetVersion the full message is "Error response from server: Error response from server.
    // Status code: 404"; for GetCatalog the first letter is lower case. The "no" of the JSON
    // answer does not appear in either.
    const std::string wrap = c.upper ? "Error response from server: " : "error response from server: ";
    EXPECT_EQ(st.error().message, wrap + "Error response from server. Status code: 404") << c.name;
    // Wrapping must keep the status next to the text, so that callers can tell a 404 without
    // parsing the message.
    EXPECT_EQ(st.error().status, 404) << c.name;
  }
}

// The table tests answer "{}" and discard the value, so they would pass even if decoded members
// were lost. This test looks at the values.
TEST(Operations, ResultsAreDecoded) {
  Harness h;
  h.service.On("POST /api/v1-beta/versions/v/validation/install",
               {202, R"({"cluster_id":"cl-1","workspace_id":"ws-7"})"});
  // An empty request body is accepted, and "v" needs no lookup, so this one route suffices.
  auto target = h.ep.ValidateOffering("v", {});
  ASSERT_TRUE(target) << target.error().message;
  EXPECT_EQ(target->WorkspaceID, "ws-7");

  h.service.On("GET /api/v1-beta/catalogs", {200, kCatalogs});
  auto list = h.ep.ListCatalogs();
  ASSERT_TRUE(list);
  // ListCatalogs returns the entries of "resources" themselves rather than the page around them.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Label, "My Catalog");
}

// GetOfferingsEach hands over exactly the offerings of the page GetOfferings
// reads, whether the answer is decoded while it arrives (short, or long
// enough for a thread of its own) or whole because a trace shows it.
TEST(Operations, EachOfferingHandedOverIsThePagesOwn) {
  // 3000 entries of about 86 bytes make roughly a quarter of a megabyte, the long case beside the
  // short bodies below.
  std::string many = R"({"resources":[)";
  for (int i = 0; i < 3000; ++i) {
    many += (i ? "," : "") + std::string(R"({"id":"o)") + std::to_string(i) +
            R"(","label":"an offering with a label long enough to make the answer long"})";
  }
  many += "]}";
  // The bodies that repeat "resources" matter most for decoding on arrival, since an offering may
  // already be handed over when a later member replaces the list. The expectation is taken from
  // GetOfferings, so the test demands agreement and does not itself state which list counts.
  const std::string bodies[] = {
      R"({"resources":[{"id":"a"},{"id":"b"}]})",
      R"({"resources":[]})",
      R"({"resources":null})",
      R"({"resources":[{"id":"a"}],"resources":[{"id":"b"}]})",
      R"({"resources":[{"id":"a"}],"resources":null})",
      many,
  };
  for (const bool traced : {false, true}) {
    for (const auto& body : bodies) {
      SCOPED_TRACE((traced ? "traced: " : "") + body.substr(0, 60));
      Harness h;
      // Set only in the traced round, and destroyed with the iteration, so that the untraced
      // decoding path is not left under a trace by an earlier body.
      std::optional<apitest::ScopedTrace> trace;
      if (traced) trace.emplace();
      h.service.On("GET /api/v1-beta/catalogs/cat-1/offerings", {200, body});
      auto page = h.ep.GetOfferings("cat-1");
      ASSERT_TRUE(page) << page.error().message;
      std::string want;
      // Ids in page order, each closed by a semicolon: the first body gives "a;b;" and an empty or
      // null list gives an empty string.
      for (const auto& o : page->Resources) want += o.ID + ";";

      std::string seen;
      // A null pointer tells the receiver to forget everything handed over so far. A receiver that
      // ignored it could keep offerings that the final page does not have.
      auto each = h.ep.GetOfferingsEach("cat-1", [&seen](models::Offering* o) {
        if (o == nullptr) {
          seen.clear();
          return;
        }
        // The id is noted before the record is overwritten with an empty one. The receiver may
        // take the contents away, and the offering must still count as an entry of the page.
        seen += o->ID + ";";
        *o = models::Offering{};
      });
      ASSERT_TRUE(each) << each.error().message;
      EXPECT_EQ(seen, want);
      // Compares sizes and not contents, because the callback has emptied the records it was
      // given.
      EXPECT_EQ(each->Resources.size(), page->Resources.size());
    }
  }
  // A page that cannot be read fails as it does for GetOfferings.
  Harness h;
  // The first offering is readable and the second has a number as its id, so the failure may come
  // after an offering has been handed over. The receiver must treat what it got as provisional
  // until the call returns.
  h.service.On("GET /api/v1-beta/catalogs/cat-1/offerings", {200, R"({"resources":[{"id":"a"},{"id":7}]})"});
  auto page = h.ep.GetOfferings("cat-1");
  auto each = h.ep.GetOfferingsEach("cat-1", [](models::Offering*) {});
  ASSERT_FALSE(page);
  ASSERT_FALSE(each);
  EXPECT_EQ(each.error().message, page.error().message);
}

// An update sends back the answer as it came, members the records do not
// model included at every level, in their order, with only the change made:
// no member the service did not send appears and none moves.
TEST(Operations, UpdatesSendBackTheDocumentWithOnlyTheChange) {
  // Unmodelled members in the offering, a kind, a version, a configuration
  // entry and a plan; "catalog_id" before "label"; none of the members that
  // the record always writes ("created", "rating", "hidden", "provider",
  // "default_value", "required", ...).
  const std::string offering =
      R"({"id":"off-1","catalog_id":"cat-1","x_top":{"deep":[1,2.5,-0.5,true,null,"\u003cb\u003e \u0026"]},)"
      R"("_rev":"3-abc","label":"Web App","tags":["a"],"kinds":[{"id":"k1","x_kind":"k","versions":[{"id":"v1",)"
      R"("x_version":1,"version":"1.0.0","configuration":[{"x_config":"c","key":"replicas","type":"int"}]}],)"
      R"("plans":[{"id":"p1","x_plan":[],"label":"Basic"}]}],"x_last":{}})";
  // The answer is what the service holds, the body what the update must send after adding the tag
  // "ai", compared byte for byte.
  struct OfferingCase {
    const char* name;
    std::string answer;
    std::string body;
    std::vector<std::string> tags;  // the record's, after the change
  };
  const std::vector<OfferingCase> offerings = {
      {"members at every level", offering,
       R"({"id":"off-1","catalog_id":"cat-1","x_top":{"deep":[1,2.5,-0.5,true,null,"\u003cb\u003e \u0026"]},)"
       R"("_rev":"3-abc","label":"Web App","tags":["a","ai"],"kinds":[{"id":"k1","x_kind":"k","versions":[{"id":"v1",)"
       R"("x_version":1,"version":"1.0.0","configuration":[{"x_config":"c","key":"replicas","type":"int"}]}],)"
       R"("plans":[{"id":"p1","x_plan":[],"label":"Basic"}]}],"x_last":{}})",
       {"a", "ai"}},
      {"no tags", R"({"id":"off-1","x":[]})", R"({"id":"off-1","x":[],"tags":["ai"]})", {"ai"}},
      {"null tags stay in place", R"({"tags":null,"id":"off-1"})", R"({"tags":["ai"],"id":"off-1"})", {"ai"}},
      {"tags in another letter case", R"({"TAGS":["a"],"id":"off-1"})", R"({"TAGS":["a","ai"],"id":"off-1"})",
       {"a", "ai"}},
      {"the tags the reader takes", R"({"Tags":["b"],"tags":null})", R"({"Tags":["b","ai"],"tags":null})",
       {"b", "ai"}},
      {"a long s folds to s", R"({"TAG\u017f":["c"]})", "{\"TAG\u017f\":[\"c\",\"ai\"]}", {"c", "ai"}},
  };
  for (const auto& c : offerings) {
    Harness h;
    const std::string path = "/api/v1-beta/catalogs/cat-1/offerings/off-1";
    // Reading and updating share one path and differ in the method, so both need a route.
    h.service.On("GET " + path, {200, c.answer});
    h.service.On("PUT " + path, {200, "{}"});
    auto stored = h.ep.GetStoredOffering("cat-1", "off-1");
    ASSERT_TRUE(stored) << c.name << ": " << stored.error().message;
    // Changes the record and the document together. The two checks that follow cover one each: the
    // record's tags here, the document through the body sent.
    models::AddTag(*stored, "ai");
    EXPECT_EQ(stored->record.Tags, c.tags) << c.name;
    ASSERT_TRUE(h.ep.UpdateOffering("cat-1", "off-1", *stored)) << c.name;
    // Makes sure that the body compared next belongs to the update and not to the earlier read.
    EXPECT_EQ(h.service.Last().method + " " + h.service.Last().target, "PUT " + path) << c.name;
    EXPECT_EQ(h.service.Last().body, c.body) << c.name;
  }

  // The filter member is replaced whole, in its place, written as the record
  // writes it ("id_filters":{} included); the rest of the catalog stays.
  models::FilterSettings reset;
  // Leaves everything else unset. The expected text is then {"include_all":true,"id_filters":{}}:
  // unset category filters are left out, empty id filters are written.
  reset.IncludeAll = true;
  models::FilterSettings rules;
  // The first value is the include flag and the second the terms it applies to, as the expected
  // "provider" entry shows.
  rules.CategoryFilters["provider"] = {true, models::FilterTerms{{"zolt_created"}}};
  // Just the exclude side is set, so "id_filters" must be written without an "include" member.
  rules.IDFilter.Exclude = models::FilterTerms{{"o-9"}};
  // The settings replace the filter found in the answer, and the body is the full catalog that
  // must be sent afterwards.
  struct CatalogCase {
    const char* name;
    std::string answer;
    models::FilterSettings settings;
    std::string body;
  };
  // Unlike members elsewhere in the catalog, "x_in_filter" is lost, because it lies inside the
  // value that is replaced. A null filter is replaced where it stands, before "z", and a catalog
  // without one gets the member at its end.
  const std::vector<CatalogCase> catalogs = {
      {"reset", R"({"id":"cat-1","x_cat":{"a":[{"b":null}]},"label":"My Catalog","catalog_filters":)"
                R"({"x_in_filter":1,"include_all":false,"category_filters":{"type":{"include":true}}},"tags":[]})",
       reset,
       R"({"id":"cat-1","x_cat":{"a":[{"b":null}]},"label":"My Catalog","catalog_filters":)"
       R"({"include_all":true,"id_filters":{}},"tags":[]})"},
      {"new rules", R"({"id":"cat-1","catalog_filters":null,"z":0})", rules,
       R"({"id":"cat-1","catalog_filters":{"include_all":false,"category_filters":{"provider":{"include":true,)"
       R"("filter":{"filter_terms":["zolt_created"]}}},"id_filters":{"exclude":{"filter_terms":["o-9"]}}},"z":0})"},
      {"no filter", R"({"id":"cat-1","label":"L"})", reset,
       R"({"id":"cat-1","label":"L","catalog_filters":{"include_all":true,"id_filters":{}}})"},
  };
  for (const auto& c : catalogs) {
    Harness h;
    // Needed because the catalog is asked for by its label; the list turns "My Catalog" into
    // cat-1.
    h.service.On("GET /api/v1-beta/catalogs", {200, kCatalogs});
    h.service.On("GET /api/v1-beta/catalogs/cat-1", {200, c.answer});
    h.service.On("PUT /api/v1-beta/catalogs/cat-1", {200, "{}"});
    auto stored = h.ep.GetStoredCatalog("My Catalog");
    ASSERT_TRUE(stored) << c.name << ": " << stored.error().message;
    // As with AddTag, record and document must change together, so the record is compared with the
    // settings and the document with the body sent.
    models::SetCatalogFilters(*stored, c.settings);
    EXPECT_EQ(stored->record.CatalogFilters, c.settings) << c.name;
    ASSERT_TRUE(h.ep.UpdateCatalog(*stored)) << c.name;
    EXPECT_EQ(h.service.Last().method + " " + h.service.Last().target, "PUT /api/v1-beta/catalogs/cat-1")
        << c.name;
    EXPECT_EQ(h.service.Last().body, c.body) << c.name;
  }
}

// An answer that the record cannot be read from is not sent back.
TEST(Operations, StoredRecordsFailAsTheRecordDoes) {
  // An array instead of an object, a member of the wrong type, an empty body and a text cut off
  // after a key. Each must fail at the read, before there is anything to send back.
  for (const char* answer : {"[]", R"({"tags":"not a list"})", "", R"({"id":)"}) {
    Harness h;
    h.service.On("GET /api/v1-beta/catalogs/cat-1/offerings/off-1", {200, answer});
    auto stored = h.ep.GetStoredOffering("cat-1", "off-1");
    // Both calls hit the same route and get the same answer, so equal messages mean that keeping
    // the document adds no error text of its own.
    auto plain = h.ep.GetOffering("cat-1", "off-1");
    ASSERT_FALSE(stored) << answer;
    ASSERT_FALSE(plain) << answer;
    EXPECT_EQ(stored.error().message, plain.error().message) << answer;
  }

  // null reads as an empty record; sent back, it would replace the stored one.
  Harness h;
  h.service.On("GET /api/v1-beta/catalogs", {200, kCatalogs});
  h.service.On("GET /api/v1-beta/catalogs/cat-1", {200, "null"});
  // The spaces make sure that null is recognised as a value and not by comparing the whole body
  // with "null".
  h.service.On("GET /api/v1-beta/catalogs/cat-1/offerings/off-1", {200, " null "});
  auto offering = h.ep.GetStoredOffering("cat-1", "off-1");
  ASSERT_FALSE(offering);
  EXPECT_EQ(offering.error().message, "error response from server: cannot read Offering: expected object, found null");
  // The lookup accepts the id as well as the label, and the list route above serves both.
  auto catalog = h.ep.GetStoredCatalog("cat-1");
  ASSERT_FALSE(catalog);
  EXPECT_EQ(catalog.error().message, "error response from server: cannot read Catalog: expected object, found null");
}

// Typed values cannot change what a request addresses.
TEST(Operations, UserValuesAreEscapedInPathsAndQueries) {
  // Holds no status or body, because these calls are judged by their target alone.
  struct Case {
    const char* name;
    std::function<sdk::Status(KantileEndpoint&)> call;
    std::string target;
  };
  // A slash becomes %2F, so "../catalogs/x" stays one path segment and cannot climb to another
  // resource. In the zip url the inner & becomes %26, so its includeConfig=false remains part of
  // that value and the operation's own includeConfig=true is the one parameter of that name. A
  // space becomes %20 rather than a plus sign.
  const std::vector<Case> cases = {
      {"locator with a path", [](auto& e) { return AsStatus(e.GetVersion("../catalogs/x")); },
       "/api/v1-beta/versions/..%2Fcatalogs%2Fx"},
      {"locator with a query", [](auto& e) { return e.DeprecateOffering("a?b=c#d"); },
       "/api/v1-beta/versions/a%3Fb%3Dc%23d/deprecate"},
      {"zip url with its own query",
       [](auto& e) { return e.ImportOffering("cat-1", "https://h/x.zip?a=1&includeConfig=false", "true"); },
       "/api/v1-beta/catalogs/cat-1/import/offerings?zipurl=https%3A%2F%2Fh%2Fx.zip%3Fa%3D1%26includeConfig%3Dfalse"
       "&includeConfig=true"},
      {"cluster and namespace", [](auto& e) { return AsStatus(e.GetPreinstallStatus("v", "c 1", "a&b=c")); },
       "/ui/v1/versions/v/preinstall?cluster_id=c%201&namespace=a%26b%3Dc"},
      {"object id", [](auto& e) { return AsStatus(e.GetPXObject("x/../../y")); }, "/px/api/v1/x%2F..%2F..%2Fy"},
  };
  for (const auto& c : cases) {
    Harness h;
    // ImportOffering looks up its catalog first. Without the list it would stop there, and the
    // last request would be the lookup instead of the import.
    RouteLookups(h.service);
    auto st = c.call(h.ep);
    (void)st;  // the route is unknown; the target is what counts
    EXPECT_EQ(h.service.Last().target, c.target) << c.name;
  }
}

}  // namespace
}  // namespace apitest
