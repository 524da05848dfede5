// offering get, list (and the plural offerings) and search through the
// development host against the emulator.
#include <gtest/gtest.h>

#include "offering_fixture.h"

namespace e2e {
namespace {

// Runs the read commands in both output forms and compares them with the data the emulator serves.
// The text form is searched for fragments and line positions; the JSON form is parsed without
// exceptions, so malformed output becomes a discarded value that the type assertions reject. The
// host also records requests, which lets the refusal tests show how far a command went before it
// gave up. Each test starts its own host, so no test depends on another.
const std::string kAmbiguousText = "More than one catalog matches the name provided.";

// An entry without a name stays in the list as an empty text, so comparing with a fixed list
// checks count and order too.
std::vector<std::string> Names(const JSON& offerings) {
  std::vector<std::string> out;
  for (const auto& o : offerings) out.push_back(o.value("name", ""));
  return out;
}

TEST(OfferingRead, ListTakesAPartOfTheCatalogName) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "list", "--catalog", "dev cat", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON page = JSON::parse(r.out, nullptr, false);
  ASSERT_TRUE(page.is_object()) << r.out;
  for (const char* key : {"offset", "limit", "total_count", "resources"}) EXPECT_TRUE(page.contains(key)) << key;
  EXPECT_EQ(Names(page["resources"]),
            (std::vector<std::string>{"nginx-ingress", "redis-operator", "vpc-landing-zone", "ubuntu-hardened"}));
  EXPECT_FALSE(Has(r.out, "OK"));

  // The tree: offerings, kinds and versions below each other, no OK line.
  r = h.Catalog({"offering", "list", "--catalog", "Dev Catalog"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto nginx = r.out.find("nginx-ingress");
  auto redis = r.out.find("redis-operator");
  // Both positions must be real before they are compared: npos is the largest value, so a missing
  // redis-operator would satisfy the less-than test below.
  ASSERT_NE(nginx, std::string::npos) << r.out;
  ASSERT_NE(redis, std::string::npos) << r.out;
  EXPECT_LT(nginx, redis);
  EXPECT_TRUE(Has(r.out, "|__")) << r.out;
  EXPECT_TRUE(Has(r.out, "1.1.0-draft")) << r.out;
  EXPECT_NE(OutLines(r.out).back(), "OK") << r.out;

  // The plural command does the same; "archive" is part of one name only.
  r = h.Catalog({"offerings", "--catalog", "ARCHIVE", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(Names(JSON::parse(r.out, nullptr, false)["resources"]), (std::vector<std::string>{"legacy-portal"}));

  // The catalog ID matches exactly.
  auto s = h.Session();
  r = h.Catalog({"offering", "list", "--catalog", s.CatalogID("Sandbox"), "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // A catalog without offerings is a success with an empty list, not an error.
  EXPECT_TRUE(JSON::parse(r.out, nullptr, false)["resources"].empty()) << r.out;
}

TEST(OfferingRead, ListRefusesAmbiguousAndUnknownCatalogs) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "list", "--catalog", "production"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Has(r.err, kAmbiguousText)) << Describe(r);
  // "production" fits both Production Apps and Production Archive. The catalog list alone settles
  // that, so no offering is fetched.
  EXPECT_EQ(h.Requests(), (std::vector<std::string>{"GET /api/v1-beta/catalogs"}));

  for (const char* text : {"Nothing like it", "Dev \"Catalog\"", "Catálogo ünicode"}) {
    r = h.Catalog({"offering", "list", "--catalog", text});
    EXPECT_EQ(r.status, 1) << text << Describe(r);
    EXPECT_TRUE(Has(r.err, kCatalogNotFoundText)) << text << Describe(r);
  }
}

TEST(OfferingRead, GetShowsOneOffering) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "get", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = OutLines(r.out);
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "Retrieving offering nginx-ingress...");
  EXPECT_EQ(lines[1], "OK");
  EXPECT_TRUE(Has(r.out, "1.2.0")) << r.out;
  EXPECT_FALSE(Has(r.out, "redis-operator")) << r.out;

  // Catalog, offering and output format are all matched regardless of case, and the first two by a
  // part of the name.
  r = h.Catalog({"offering", "get", "--catalog", "dev", "--offering", "REDIS", "--output", "JSON"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON o = JSON::parse(r.out, nullptr, false);
  ASSERT_TRUE(o.is_object()) << r.out;
  EXPECT_EQ(o["name"], "redis-operator");
  EXPECT_EQ(o["kinds"][0]["target_kind"], "ocx");
  EXPECT_FALSE(Has(r.out, "OK"));
  EXPECT_FALSE(Has(r.out, "Retrieving"));
}

TEST(OfferingRead, GetNeedsExactlyOneCatalogAndOneOffering) {
  LoggedHost h;
  struct Case {
    std::string catalog, offering, error;
  };
  const std::vector<Case> cases = {
      // "-" is part of every offering name in the one catalog.
      {"Dev Catalog", "-", kOfferingNotFoundText},
      {"Dev Catalog", "nothing-like-it", kCatalogNotFoundText},  // no catalog keeps an offering
      // Offerings of both production catalogs match.
      {"Production", "e", kCatalogNotFoundText},
      {"No such catalog", "nginx-ingress", kCatalogNotFoundText},
      {"Dev Catalog", "nginx \"ingress\" ü", kCatalogNotFoundText},
  };
  // The catalogs are first narrowed to those with a matching offering, which decides the text: "-"
  // leaves one catalog with four offerings and blames the offering, while "e" leaves two catalogs
  // and "nothing-like-it" none, so both blame the catalog.
  for (const auto& c : cases) {
    auto r = h.Catalog({"offering", "get", "--catalog", c.catalog, "--offering", c.offering});
    EXPECT_EQ(r.status, 1) << c.catalog << "/" << c.offering << Describe(r);
    EXPECT_TRUE(Has(r.err, c.error)) << c.catalog << "/" << c.offering << Describe(r);
    EXPECT_FALSE(Has(r.out, "Retrieving")) << r.out;
  }
}

TEST(OfferingRead, SearchWithoutFlagsListsEveryCatalogWithOfferings) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "search", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON list = JSON::parse(r.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << r.out;
  // Sandbox has no offerings and is therefore absent from the result.
  EXPECT_EQ(Labels(r.out), (std::vector<std::string>{"Dev Catalog", "Production Apps", "Production Archive"}));
  EXPECT_EQ(list[0]["offerings"].size(), 4u);
  EXPECT_EQ(list[0]["offerings"][0]["kinds"][0]["versions"].size(), 5u);

  // Each flag narrows its own level by a part of the text: "1.1" keeps 1.1.0 and 1.1.0-draft but
  // drops 1.2.0.
  r = h.Catalog({"offering", "search", "--catalog", "dev", "--offering", "nginx", "--version", "1.1"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(Has(r.out, "Dev Catalog")) << r.out;
  EXPECT_TRUE(Has(r.out, "1.1.0-draft")) << r.out;
  EXPECT_FALSE(Has(r.out, "1.2.0")) << r.out;
  EXPECT_FALSE(Has(r.out, "redis-operator")) << r.out;
  EXPECT_NE(OutLines(r.out).back(), "OK");

  r = h.Catalog({"offering", "search", "--offering", "nothing-like-it", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // No match is a success with an empty array here, whereas get treats it as a failure.
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::array()) << r.out;
}

TEST(OfferingRead, UsageErrors) {
  LoggedHost h;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"offering", "list"},
           {"offering", "get", "--offering", "nginx-ingress"},
           {"offering", "list", "--catalog", "dev", "stray"},
           {"offering", "get", "--catalog", "dev", "--offering", "nginx", "stray"},
           {"offering", "search", "nginx"},
           {"offerings", "--catalog", "dev", "stray"}}) {
    auto r = h.Catalog(args);
    // Usage errors end with status 2, unlike the status 1 of a failed catalog lookup.
    EXPECT_EQ(r.status, 2) << args[1] << Describe(r);
    EXPECT_TRUE(Has(r.err, "Incorrect Usage.")) << args[1] << Describe(r);
    // The last word tells the two kinds of row apart: those ending in "stray" or "nginx" have an
    // extra argument, while "list" and "nginx-ingress" end the rows that lack --catalog.
    if (args.back() != "stray" && args.back() != "nginx") {
      EXPECT_TRUE(Has(r.err, "The --catalog is required: catalog name or ID.")) << Describe(r);
    }
    EXPECT_TRUE(h.Requests().empty()) << args[1];
  }
}

}  // namespace
}  // namespace e2e
