// The global catalog: objects by ID, search with the q query, sorting and
// paging, and the category tree.
#include "emulator_fixture.h"

namespace emutest {
namespace {

// Keeps the order of the answer, so tests that compare the result check the order as well as the
// set of names.
std::vector<std::string> Names(const Answer& a) {
  std::vector<std::string> out;
  for (const auto& r : a.body["resources"]) out.push_back(r["name"]);
  return out;
}

// The query as the plug-in sends it: the whole option text escaped as one
// path segment after "/api/v1/?".
std::string SearchPath(const std::string& q, const std::string& sortBy = "", bool descending = false,
                       bool global = false) {
  // All options go into one text first and are escaped together afterwards. q is inserted as it
  // is, so an & inside it would start a new option.
  std::string text = std::string("catalog=true&include=true&descending=") + (descending ? "true" : "false") +
                     "&global=" + (global ? "true" : "false") + "&q=" + q;
  if (!sortBy.empty()) text += "&sort-by=" + sortBy;
  std::string escaped;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The bytes are read as unsigned char: std::isalnum is undefined for negative values other than
  // EOF, and c >> 4 must stay within 0 to 15 to index kHex.
  for (unsigned char c : text) {
    // & and = are left alone so that the options stay separate, and the colon so that a filter
    // such as kind:iaas goes out unchanged.
    if (std::isalnum(c) || std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos) {
      escaped.push_back(static_cast<char>(c));
    } else {
      // A space, byte 0x20, has the high half 2 and the low half 0, so "managed postgres" becomes
      // managed%20postgres.
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  // The path ends with the last option, so callers can append more, such as "&_limit=5", which
  // then bypass the escaping.
  return "/api/v1/?" + escaped;
}

TEST(EmulatorPandex, SearchWithKeywordsAndFilters) {
  Emulator emu;
  Session s(emu);
  struct Case {
    std::string q;
    std::vector<std::string> names;
  };
  // Names are listed in the expected order of the answer, without any sort option. Words without a
  // colon are keywords and all of them must match. Filters with the same key widen the result,
  // while different keys narrow it: both kind filters together give two objects, but adding
  // active:true to tag:integration drops legacy-queue.
  const Case cases[] = {
      {"databases", {"postgresql-db", "redis-cache"}},                              // keyword in tags
      {"Redis", {"redis-cache"}},                                                   // keyword, any case
      {"managed postgres", {"postgresql-db"}},                                      // every keyword must hit
      {"kind:iaas", {"virtual-server"}},
      {"kind:template kind:runtime", {"vpc-template", "node-runtime"}},             // same key: either
      {"geo:jp-tok", {"object-storage", "kube-service", "log-analysis", "virtual-server"}},
      {"geo:eu-de price:paid tag:hipaa", {"postgresql-db", "key-vault"}},           // keys: all
      {"tag:integration", {"message-hub", "legacy-queue"}},
      {"tag:integration active:true", {"message-hub"}},
      {"name:redis-cache", {"redis-cache"}},
      {"provider:Community", {"vpc-template", "node-runtime"}},
      {"quantum", {}},                                                              // hidden unless global
      {"", {"object-storage", "postgresql-db", "redis-cache", "kube-service", "message-hub", "key-vault",
            "log-analysis", "ml-studio", "toolchain", "virtual-server", "vpc-template", "node-runtime", "legacy-queue"}},
  };
  for (const auto& k : cases) {
    Answer a = s.Get(SearchPath(k.q));
    ASSERT_EQ(a.status, 200) << k.q << ": " << a.raw;
    EXPECT_EQ(Names(a), k.names) << "q=" << k.q;
    // No limit is given here, so the total has to equal the number of names listed.
    EXPECT_EQ(a.body["total_count"], k.names.size()) << "q=" << k.q;
  }
  // The same search that came back empty in the table finds the object once global is true.
  EXPECT_EQ(Names(s.Get(SearchPath("quantum", "", false, true))), (std::vector<std::string>{"quantum-preview"}));
  // An unknown filter key is an error; it is neither ignored nor searched for as a keyword.
  Answer bad = s.Get(SearchPath("color:blue"));
  EXPECT_EQ(bad.status, 400) << bad.raw;
}

TEST(EmulatorPandex, SortingDescendingAndPaging) {
  Emulator emu;
  Session s(emu);
  EXPECT_EQ(Names(s.Get(SearchPath("databases", "name"))), (std::vector<std::string>{"postgresql-db", "redis-cache"}));
  EXPECT_EQ(Names(s.Get(SearchPath("databases", "name", true))),
            (std::vector<std::string>{"redis-cache", "postgresql-db"}));
  // The expected order is not alphabetical, so a server that fell back to sorting by name would
  // fail here.
  EXPECT_EQ(Names(s.Get(SearchPath("kind:service price:lite", "created"))),
            (std::vector<std::string>{"message-hub", "log-analysis", "ml-studio"}));
  // The result is listed by name but sorted by display name, which is why toolchain can come
  // before message-hub.
  EXPECT_EQ(Names(s.Get(SearchPath("tag:dev_ops", "display_name"))),
            (std::vector<std::string>{"toolchain", "message-hub", "node-runtime", "vpc-template"}));
  // An unknown sort field is refused, just like an unknown filter key.
  EXPECT_EQ(s.Get(SearchPath("", "colour")).status, 400);

  Answer page1 = s.Get(SearchPath("", "name") + "&_limit=5");
  // The offset counts objects and not pages: skipping 10 of the 13 leaves three for this page.
  Answer page3 = s.Get(SearchPath("", "name") + "&_limit=5&_offset=10");
  // total_count covers all matches, not just the five on this page.
  EXPECT_EQ(page1.body["total_count"], 13);
  EXPECT_EQ(Names(page1), (std::vector<std::string>{"key-vault", "kube-service", "legacy-queue", "log-analysis",
                                                     "message-hub"}));
  // next is filled while more objects follow and empty on the last page, so a client can use it to
  // decide when to stop.
  EXPECT_FALSE(page1.body["next"].get<std::string>().empty());
  EXPECT_EQ(Names(page3), (std::vector<std::string>{"toolchain", "virtual-server", "vpc-template"}));
  EXPECT_TRUE(page3.body["next"].get<std::string>().empty());
}

TEST(EmulatorPandex, ObjectsByIDAndTheCategoryTree) {
  Emulator emu;
  Session s(emu);
  Answer hit = s.Get(SearchPath("name:object-storage"));
  // The ID is taken from a search by name, so the test does not depend on a fixed value for it.
  std::string id = hit.body["resources"][0]["id"];
  Answer obj = s.Get("/api/v1/" + id);
  ASSERT_EQ(obj.status, 200);
  EXPECT_EQ(obj.body["overview_ui"]["en"]["display_name"], "Object Storage");
  // Children are objects too: plan, then one deployment per region.
  std::string plan = obj.body["children"][0]["id"];
  EXPECT_EQ(s.Get("/api/v1/" + plan).body["kind"], "plan");
  // The five children of the plan are its deployments, one for each region.
  EXPECT_EQ(s.Get("/api/v1/" + plan).body["children"].size(), 5u);
  EXPECT_EQ(s.Get("/api/v1/no-such-object").status, 404);
  EXPECT_EQ(s.Get("/api/v1/f5b77d70-a731-11e9-9a26-9d4beaad98f9").status, 200) << "the allow-list probe passes";

  // The client sends the depth placeholder unfilled; the whole tree comes back.
  Answer tree = s.Get("/api/v1/catalog_features_categories?complete=true&depth=%s");
  ASSERT_EQ(tree.status, 200) << tree.raw;
  const JSON& cats = tree.body["metadata"]["other"]["categories"];
  ASSERT_TRUE(cats.is_array());
  EXPECT_EQ(cats.size(), 10u);
  // Not every category needs children, so the loop only notes whether at least one has them.
  bool sawChildren = false;
  for (const auto& c : cats) {
    EXPECT_TRUE(c["display_name"]["en"].is_string());
    EXPECT_FALSE(c["tags"].empty());
    sawChildren = sawChildren || c.contains("children");
  }
  EXPECT_TRUE(sawChildren);
  // A real number in depth limits the tree: at depth 1 the categories come without their children.
  Answer shallow = s.Get("/api/v1/catalog_features_categories?complete=true&depth=1");
  for (const auto& c : shallow.body["metadata"]["other"]["categories"]) EXPECT_FALSE(c.contains("children"));
}

}  // namespace
}  // namespace emutest
