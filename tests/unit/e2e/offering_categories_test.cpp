// The category commands of the offering group (category-options, categories,
// add-category), run through the development host against the emulator.
#include <gtest/gtest.h>

#include "offering2_fixture.h"

namespace e2e {
namespace {

// The first three texts are looked for as a part of the output, so a test passes whatever stands
// around them. kNoCategories is compared with the whole output and one line break, so a change of
// a single blank in it matters.
const std::string kNotACategory = "the tag provided is not a valid ID for a category";
const std::string kCatalogNotFoundStart = "Could not find the catalog specified.";
const std::string kOfferingNotFound = "Could not find the offering specified.";
const std::string kNoCategories =
    "No categories found. Run zoltcloud catalog offering category-options and zoltcloud catalog offering "
    "add-category to add a category to your offering.";

// The seeded category tree of the emulator, by English name.
JSON SeededEntry(emutest::Session& s, const std::string& name) {
  // The name is compared letter by letter with the English one, and just the top level of the tree
  // is walked. The tree is fetched anew on each call, through the direct session and not through
  // the command under test.
  JSON tree = s.Get("/api/v1/catalog_features_categories").body["metadata"]["other"]["categories"];
  for (const auto& e : tree) {
    if (e["display_name"]["en"] == name) return e;
  }
  // A name that is not seeded ends the test with an exception. Returning a null entry instead
  // would leave a comparison that fails without saying why.
  throw std::runtime_error("no category " + name);
}

// Reads what the emulator holds now, independent of what a command printed. The result is a JSON
// array, so comparing it also checks the order of the tags: a new one has to stand at the end.
JSON Tags(emutest::Session& s, const std::string& catalog, const std::string& offering) {
  return s.Offering(s.CatalogID(catalog), offering)["tags"];
}

// Writes the offering back with changed members (kinds are the service's
// unless the emulator replaces them).
void Change(emutest::Session& s, const std::string& catalog, const std::string& offering, const JSON& members) {
  // Reads the whole offering and puts it back, since the request carries a complete offering and
  // not a patch. The PUT goes through the same emulator and lands in the request log, so a test
  // that counts changes has to call Mark after this helper.
  const std::string id = s.CatalogID(catalog);
  JSON o = s.Offering(id, offering);
  // Each member given replaces the stored one as a whole, nothing is merged: {"tags": []} leaves
  // no tag behind. Members not given go back as they were read.
  for (const auto& [k, v] : members.items()) o[k] = v;
  auto put = s.Put("/api/v1-beta/catalogs/" + id + "/offerings/" + o["id"].get<std::string>(), o);
  if (put.status != 200) throw std::runtime_error("update failed: " + put.raw);
}

TEST(OfferingCategories, CategoryOptions) {
  ObservedHost h;
  auto& s = h.Direct();
  auto r = h.Catalog({"offering", "category-options", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON tree = s.Get("/api/v1/catalog_features_categories").body["metadata"]["other"]["categories"];
  // With these arguments parse does not throw on broken text but returns a discarded value, which
  // then fails the comparison and leaves the test running.
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), tree) << "whole entries, children included";
  // Parsing hides the layout, so the raw text is checked as well: the bracket on a line of its own
  // and the first entry indented by four blanks.
  EXPECT_TRUE(r.out.starts_with("[\n    {")) << r.out;

  r = h.Catalog({"offering", "category-options"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = TextLines(r.out);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  // The longest name has 22 characters, which with three blanks makes a column of 25. The 21
  // characters of "AI / Machine Learning" are therefore followed by four blanks.
  EXPECT_TRUE(lines[0].starts_with("Name ")) << r.out;
  EXPECT_NE(lines[0].find("   Tags "), std::string::npos) << r.out;
  EXPECT_TRUE(lines[0].ends_with("Description   ")) << r.out;
  // The name column is as wide as "Logging and Monitoring" and its three blanks.
  EXPECT_TRUE(lines[1].starts_with("AI / Machine Learning    ai,machine_learning ")) << r.out;
  EXPECT_TRUE(lines[5].starts_with("Developer Tools ")) << r.out;
  EXPECT_NE(lines[5].find("dev_ops,developer_tools"), std::string::npos) << r.out;
  // This searches the whole table, so it also relies on no seeded name, tag or description
  // containing a capital "OK".
  EXPECT_EQ(r.out.find("OK"), std::string::npos) << "no OK line";

  r = h.Catalog({"offering", "category-options", "extra"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("Incorrect Usage."), std::string::npos) << Describe(r);
}

TEST(OfferingCategories, CategoriesOfAnOffering) {
  ObservedHost h;
  auto& s = h.Direct();
  // nginx-ingress carries network and containers: listed in the order of the answer.
  auto r = h.Catalog({"offering", "categories", "--catalog", "dev catalog", "--offering", "nginx-ingress",
                      "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The offering stores its tags as network, then containers, yet Containers is expected first:
  // the order comes from the category tree and not from the tags.
  EXPECT_EQ(JSON::parse(r.out, nullptr, false),
            JSON::array({SeededEntry(s, "Containers"), SeededEntry(s, "Networking")}));

  r = h.Catalog({"offering", "categories", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = TextLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "OK");
  // A column is as wide as its longest cell plus three blanks: 10 + 3 = 13 for Containers, 21 + 3
  // = 24 for containers,kubernetes. The last column is not filled up to its header, so an empty
  // description adds just three blanks, and the Containers row ends in six.
  EXPECT_EQ(lines[1], "Name         Tags                    Description   ");
  EXPECT_EQ(lines[2], "Containers   containers,kubernetes      ");
  EXPECT_EQ(lines[3], "Networking   network,networking         ");

  // Two tags of one category: listed twice.
  r = h.Catalog({"offering", "categories", "--catalog", "Production Apps", "--offering", "log-shipper",
                 "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON logging = SeededEntry(s, "Logging and Monitoring");
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::array({logging, logging}));
}

TEST(OfferingCategories, OfferingWithoutCategories) {
  ObservedHost h;
  auto& s = h.Direct();
  // The seeded offering carries tags, so they are emptied first. This leaves an empty array in the
  // request, not a missing member.
  Change(s, "Dev Catalog", "ubuntu-hardened", {{"tags", JSON::array()}});
  auto r = h.Catalog({"offering", "categories", "--catalog", "Dev Catalog", "--offering", "ubuntu-hardened",
                      "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Compared as text, because the exact form counts: null and not [], with no line break after it.
  EXPECT_EQ(r.out, "null");

  r = h.Catalog({"offering", "categories", "--catalog", "Dev Catalog", "--offering", "ubuntu-hardened"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, kNoCategories + "\n");

  // The two commands are highlighted; the message stays English in another locale.
  ASSERT_EQ(h.host().Zolt({"config", "--locale", "fr_FR"}).status, 0);
  r = h.Catalog({"offering", "categories", "--catalog", "Dev Catalog", "--offering", "ubuntu-hardened"},
                {{"ZOLTCLOUD_COLOR", "true"}});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Apart from the escape sequences around the two commands this is the text of kNoCategories, so
  // the comparison shows both the highlighting and that the French locale changed no word.
  EXPECT_EQ(r.out,
            "No categories found. Run \x1b[93;1mzoltcloud catalog offering category-options\x1b[0m and "
            "\x1b[93;1mzoltcloud catalog offering add-category\x1b[0m to add a category to your offering.\n");
}

TEST(OfferingCategories, AddCategoryByNameAndByTag) {
  ObservedHost h;
  auto& s = h.Direct();
  const std::string catalog = s.CatalogID("Dev Catalog");
  const std::string id = s.Offering(catalog, "redis-operator")["id"];
  // The English name in any letter case adds the category's first tag.
  h.Mark();
  auto r = h.Catalog({"offering", "add-category", "--catalog", "Dev Catalog", "--offering", "redis-operator",
                      "--category", "NETWORKING"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "") << "a successful update prints nothing";
  // "NETWORKING" matches the name Networking, whose tags are network and networking, and the first
  // of them is added behind the existing one.
  EXPECT_EQ(Tags(s, "Dev Catalog", "redis-operator"), JSON({"databases", "network"}));
  // The read by Tags just before is in the log too, but ChangesSince drops GET requests, so what
  // remains is what the command wrote.
  auto changes = h.ChangesSince();
  ASSERT_EQ(changes.size(), 1u) << h.Describe();
  EXPECT_EQ(changes[0].method + " " + changes[0].path, "PUT /api/v1-beta/catalogs/" + catalog + "/offerings/" + id);

  // A tag adds itself, also when it is not the category's first.
  r = h.Catalog({"offering", "add-category", "--catalog", "Dev Catalog", "--offering", "redis-operator",
                 "--category", "hipaa"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Security lists security before hipaa. A match by name would have added security; a match by
  // tag adds the tag that was typed.
  EXPECT_EQ(Tags(s, "Dev Catalog", "redis-operator"), JSON({"databases", "network", "hipaa"}));

  // A tag it already carries: a message, success, nothing sent.
  h.Mark();
  // The name Databases leads to the tag databases, which the offering has from the start. The
  // duplicate is thus found by the resolved tag and not by the word typed.
  r = h.Catalog({"offering", "add-category", "--catalog", "Dev Catalog", "--offering", "redis-operator",
                 "--category", "Databases"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "the tag provided is already in use for this offering\n");
  EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
  EXPECT_EQ(Tags(s, "Dev Catalog", "redis-operator"), JSON({"databases", "network", "hipaa"}));
}

TEST(OfferingCategories, AddCategoryLastMatchWins) {
  // Declared before the host and so destroyed after it: the file stays in place as long as the
  // emulator runs.
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/categories.json";
  {
    // "alpha" is the name of the first entry and a tag of the second.
    std::ofstream out(file);
    // The inner scope closes the stream, so the text is completely written before the emulator is
    // started with the file.
    out << R"([{"display_name": {"en": "Alpha"}, "tags": ["a1", "a2"]},
               {"display_name": {"en": "Beta"}, "tags": ["b1", "alpha"]},
               {"display_name": {"en": "Gamma"}, "tags": []}])";
  }
  ObservedHost h({"--categories", file});
  auto& s = h.Direct();
  auto r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "redis-operator", "--category", "alpha"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // "alpha" first matches the name Alpha, which would give a1, and then the tag of Beta, which
  // gives alpha. The later match replaces the earlier one.
  EXPECT_EQ(Tags(s, "Dev Catalog", "redis-operator"), JSON({"databases", "alpha"}));
  r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "redis-operator", "--category", "ALPHA"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Names match in any letter case but tags only exactly, so "ALPHA" misses the tag of Beta and
  // the name match stands, giving a1.
  EXPECT_EQ(Tags(s, "Dev Catalog", "redis-operator"), JSON({"databases", "alpha", "a1"}));

  // A category whose name matches but that has no tag is an error.
  h.Mark();
  r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "redis-operator", "--category", "gamma"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  // The message shows the name as the tree spells it, Gamma, although gamma was typed.
  EXPECT_NE(r.err.find("The category Gamma has no tag to add."), std::string::npos) << Describe(r);
  EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
}

// One refused command line. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits. The start of the error also decides the exit status expected: 2 for
// "Incorrect Usage.", otherwise 1.
struct Refusal {
  std::string name;
  std::vector<std::string> args;  // after "catalog offering"
  std::string error;
  bool searched;  // whether the catalogs were walked
};

class OfferingCategoryFailures : public ::testing::TestWithParam<Refusal> {};

// Runs one refused command and checks four things: its status and message, that it sent no change,
// whether it asked for the list of catalogs, and that the offerings of the Dev Catalog are the
// same as before.
TEST_P(OfferingCategoryFailures, FailWithoutChange) {
  const auto& c = GetParam();
  ObservedHost h;
  auto& s = h.Direct();
  JSON before = s.Get("/api/v1-beta/catalogs/" + s.CatalogID("Dev Catalog") + "/offerings").body["resources"];
  std::vector<std::string> args = {"offering"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // The test's own reads lie before this mark and after the last call of Since, so the window
  // holds the requests of the command alone. Moving them inside could make searched true by the
  // test's doing.
  h.Mark();
  auto r = h.Catalog(args);
  EXPECT_EQ(r.status, c.error.starts_with("Incorrect Usage.") ? 2 : 1) << Describe(r);
  EXPECT_NE((r.out + r.err).find(c.error), std::string::npos) << Describe(r);
  EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
  bool searched = false;
  // The path has to be equal, not just begin alike, so a request for the offerings of one catalog
  // does not count as a search.
  for (const auto& l : h.Since()) searched |= l.path == "/api/v1-beta/catalogs";
  EXPECT_EQ(searched, c.searched) << h.Describe();
  JSON after = s.Get("/api/v1-beta/catalogs/" + s.CatalogID("Dev Catalog") + "/offerings").body["resources"];
  EXPECT_EQ(after, before);
}

// The rows also fix the order of the checks: usage errors and an unknown category end the command
// before a catalog is requested. An offering that matches nothing gets the catalog message, while
// one that matches several gets the offering message.
INSTANTIATE_TEST_SUITE_P(
    Rows, OfferingCategoryFailures,
    ::testing::Values(
        // The tag is resolved first: a wrong catalog is not even looked for.
        Refusal{"TagInOtherCase", {"add-category", "-c", "nothing", "-o", "x", "--category", "HIPAA"}, kNotACategory,
                false},
        Refusal{"EmptyCategory", {"add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", ""},
                kNotACategory, false},
        Refusal{"NoCategoryFlag", {"add-category", "-c", "Dev Catalog", "-o", "nginx-ingress"}, kNotACategory, false},
        Refusal{"QuotesAndUmlauts",
                {"add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "Ärger \"Netz\""},
                kNotACategory, false},
        Refusal{"UnknownCatalog", {"add-category", "-c", "no such catalog", "-o", "nginx-ingress", "--category",
                                   "storage"},
                kCatalogNotFoundStart, true},
        // "Production" is part of two catalogs' names, both with an offering holding "l".
        Refusal{"TwoCatalogs", {"add-category", "-c", "Production", "-o", "l", "--category", "storage"},
                kCatalogNotFoundStart, true},
        // Every offering of the Dev Catalog has an "e" in its name.
        Refusal{"TwoOfferings", {"add-category", "-c", "Dev Catalog", "-o", "e", "--category", "storage"},
                kOfferingNotFound, true},
        Refusal{"NoOffering", {"add-category", "-c", "Dev Catalog", "-o", "Ärger \"x\"", "--category", "storage"},
                kCatalogNotFoundStart, true},
        Refusal{"CategoriesWithoutCatalog", {"categories", "-o", "nginx-ingress"},
                "Incorrect Usage.", false},
        Refusal{"CategoriesTwoOfferings", {"categories", "-c", "Dev Catalog", "-o", "e"}, kOfferingNotFound, true},
        Refusal{"CategoriesStray", {"categories", "-c", "Dev Catalog", "-o", "nginx-ingress", "stray"},
                "Incorrect Usage.", false},
        Refusal{"AddStray", {"add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "storage",
                             "stray"},
                "Incorrect Usage.", false}),
    [](const auto& info) { return info.param.name; });

// The table above checks just the general "Incorrect Usage." for this case; here the sentence
// naming the missing flag is checked.
TEST(OfferingCategories, CategoriesWithoutCatalogNamesTheFlag) {
  ObservedHost h;
  auto r = h.Catalog({"offering", "categories", "--offering", "nginx-ingress"});
  EXPECT_EQ(r.status, 2) << Describe(r);
  EXPECT_NE((r.out + r.err).find("The --catalog is required: catalog name or ID."), std::string::npos)
      << Describe(r);
}

TEST(OfferingCategories, NamesWithQuotesAndNonASCIILetters) {
  ObservedHost h;
  auto& s = h.Direct();
  // Only the label changes. The name stays ubuntu-hardened, so Tags still finds the offering by
  // it, while the commands below have to find it by its label.
  Change(s, "Dev Catalog", "ubuntu-hardened", {{"label", "Ärger \"Härtung\" Σίσυφος"}});
  auto r = h.Catalog({"offering", "add-category", "-c", "dev catalog", "-o", "ärger \"härtung\" σίσυφος",
                      "--category", "Storage"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(Tags(s, "Dev Catalog", "ubuntu-hardened"), JSON({"compute", "security", "storage"}));
  // This is just the beginning of the label, in capitals, so a part of a label is enough when it
  // fits one offering.
  r = h.Catalog({"offering", "categories", "-c", "Dev Catalog", "-o", "ÄRGER \"HÄRTUNG\"", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON listed = JSON::parse(r.out, nullptr, false);
  ASSERT_TRUE(listed.is_array()) << r.out;
  // One entry for each of the tags compute, security and storage.
  EXPECT_EQ(listed.size(), 3u) << r.out;
}

// The offering goes back as the service stores it: kinds without versions,
// plans and every version survive, and only the tag is new.
TEST(OfferingCategories, AddCategoryKeepsEveryKindVersionAndPlan) {
  ObservedHost h({"--replace-kinds"});
  auto& s = h.Direct();
  const std::string catalog = s.CatalogID("Dev Catalog");
  // nginx-ingress: a first kind with plans, plus a kind with a plan and no
  // versions that a search leaves out.
  JSON o = s.Offering(catalog, "nginx-ingress");
  // Without plans in the first kind the comparison at the end would say nothing about plans being
  // kept.
  ASSERT_FALSE(o["kinds"][0]["plans"].empty());
  JSON empty = {{"id", "kind-without-versions"},
                {"format_kind", "terraform"},
                {"install_kind", "terraform"},
                {"target_kind", "terraform"},
                {"versions", JSON::array()},
                {"plans", JSON::array({{{"id", "plan-of-empty-kind"}, {"name", "basic"}, {"label", "Basic"}}})}};
  o["kinds"].push_back(empty);
  const std::string path = "/api/v1-beta/catalogs/" + catalog + "/offerings/" + o["id"].get<std::string>();
  auto put = s.Put(path, o);
  ASSERT_EQ(put.status, 200) << put.raw;
  // Read back after the PUT, so that the later comparison starts from the stored form and not from
  // what was sent.
  JSON before = s.Get(path).body;
  ASSERT_EQ(before["kinds"].size(), 2u) << "the emulator stores the kinds it is sent";
  // The reference is const, where operator[] must not be used for a missing key. Hence contains
  // comes first and then at: the emulator may either drop the empty list or keep it.
  const JSON& emptyKind = before["kinds"][1];
  ASSERT_TRUE(!emptyKind.contains("versions") || emptyKind.at("versions").empty()) << emptyKind;

  h.Mark();
  auto r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "ai"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "");
  auto changes = h.ChangesSince();
  ASSERT_EQ(changes.size(), 1u) << h.Describe();
  EXPECT_EQ(changes[0].method + " " + changes[0].path, "PUT " + path);
  int reads = 0;
  // ChangesSince does not move the mark, so this still covers the whole run of the command. The
  // comparison adds 1 for each read of this very offering.
  for (const auto& l : h.Since()) reads += l.method == "GET" && l.path == path;
  EXPECT_EQ(reads, 1) << h.Describe();

  JSON after = s.Get(path).body;
  EXPECT_EQ(after["kinds"], before["kinds"]);
  EXPECT_EQ(after["tags"], JSON({"network", "containers", "ai"}));
  // These three differ after any successful update. They are taken out of both records, so the
  // final comparison covers everything else, including members this test does not know.
  for (const char* changed : {"tags", "_rev", "updated"}) {
    before.erase(changed);
    after.erase(changed);
  }
  EXPECT_EQ(after, before);
}

struct Shape {
  std::string name;
  std::string categories;  // the tree the emulator serves
};

class CategoryShapes : public ::testing::TestWithParam<Shape> {};

// Each shape is tried with all four command lines, none of which may show a part of the tree or
// send a change. Even a plain listing of the options has to fail.
TEST_P(CategoryShapes, UnreadableTreeIsAnErrorForEveryCommand) {
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/categories.json";
  // The temporary stream is closed at the end of this statement, before the emulator reads the
  // file.
  std::ofstream(file) << GetParam().categories;
  ObservedHost h({"--categories", file});
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"offering", "category-options"},
           {"offering", "category-options", "--output", "json"},
           {"offering", "categories", "-c", "Dev Catalog", "-o", "nginx-ingress"},
           {"offering", "add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "storage"}}) {
    h.Mark();
    auto r = h.Catalog(args);
    EXPECT_EQ(r.status, 1) << args[1] << "\n" << Describe(r);
    EXPECT_NE(r.err.find("The category service answered in a form that cannot be read"), std::string::npos)
        << args[1] << "\n" << Describe(r);
    EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
  }
}

// Each row breaks one rule. A single bad value refuses the whole tree: in TagNotText the 7 is
// enough, although the tag storage beside it is valid. A German name does not replace the English
// one.
INSTANTIATE_TEST_SUITE_P(
    Rows, CategoryShapes,
    ::testing::Values(Shape{"NotAnArray", R"({"display_name": {"en": "X"}, "tags": ["x"]})"},
                      Shape{"EntryNotAnObject", R"(["storage"])"},
                      Shape{"NoDisplayName", R"([{"tags": ["storage"]}])"},
                      Shape{"NoEnglishName", R"([{"display_name": {"de": "Speicher"}, "tags": ["storage"]}])"},
                      Shape{"NoTags", R"([{"display_name": {"en": "Storage"}}])"},
                      Shape{"TagNotText", R"([{"display_name": {"en": "Storage"}, "tags": ["storage", 7]}])"}),
    [](const auto& info) { return info.param.name; });

// category-options writes the list as the service sent it: [] when it is
// empty, null when there is none; categories writes null for no match either
// way.
TEST(OfferingCategories, NoCategoryTreeAndAnEmptyOne) {
  for (const std::string tree : {"null", "[]"}) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/categories.json";
    std::ofstream(file) << tree;
    ObservedHost h({"--categories", file});
    auto r = h.Catalog({"offering", "category-options", "--output", "json"});
    ASSERT_EQ(r.status, 0) << tree << "\n" << Describe(r);
    // The text written to the file is also the text expected, so null and [] have to come out as
    // different answers.
    EXPECT_EQ(r.out, tree);
    r = h.Catalog({"offering", "categories", "-c", "Dev Catalog", "-o", "nginx-ingress", "--output", "json"});
    ASSERT_EQ(r.status, 0) << tree << "\n" << Describe(r);
    EXPECT_EQ(r.out, "null") << tree;
    r = h.Catalog({"offering", "category-options"});
    ASSERT_EQ(r.status, 0) << tree << "\n" << Describe(r);
    // With no rows each column is as wide as its own title plus three blanks.
    EXPECT_EQ(r.out, "Name   Tags   Description   \n") << tree;
    r = h.Catalog({"offering", "add-category", "-c", "Dev Catalog", "-o", "nginx-ingress", "--category", "storage"});
    // Neither null nor [] counts as an unreadable tree. The category is simply not found, so the
    // error is the one for an unknown tag.
    EXPECT_EQ(r.status, 1) << tree << "\n" << Describe(r);
    EXPECT_NE(r.err.find(kNotACategory), std::string::npos) << tree << "\n" << Describe(r);
  }
}

}  // namespace
}  // namespace e2e
