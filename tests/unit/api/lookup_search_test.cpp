// Catalog and offering name lookups and the search walk.
#include <gtest/gtest.h>

#include "plugin/errors/errors.h"
#include "support.h"

namespace apitest {
namespace {

namespace errors = kt::errors;

// A text matches a catalog by its exact ID or by its whole label with letter case ignored, also
// beyond ASCII. Both kinds of match are counted together, and exactly one catalog has to remain.
TEST(Lookup, CatalogMatchesByIdOrCaseInsensitiveLabel) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;      // the ID, or
    const sdk::Error* err; // the catalogued error
  };
  // "Shared" is the ID of the third catalog and, ignoring case, the label of the fourth, which
  // makes two matches and an ambiguity; the ID does not take precedence. "CAT-1" finds nothing
  // because IDs are compared with their case.
  const std::vector<Case> cases = {
      {"exact id", "cat-1", "cat-1", nullptr},
      {"label, other case", "my CATALOG", "cat-1", nullptr},
      {"non-ASCII label, other case", "ÜBER KATALOG", "cat-2", nullptr},
      {"part of a label", "My", "", &errors::ErrCatalogNotFound()},
      {"id of one, label of another", "Shared", "", &errors::ErrCatalogAmbiguous()},
      {"id differs in case", "CAT-1", "", &errors::ErrCatalogNotFound()},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service.On("GET /api/v1-beta/catalogs",
                 {200, R"({"resources":[{"id":"cat-1","label":"My Catalog"},{"id":"cat-2","label":"Über Katalog"},
                                       {"id":"Shared","label":"x"},{"id":"cat-4","label":"shared"}]})"});
    auto r = h.ep.lookupCatalogID(c.text);
    if (c.err == nullptr) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_EQ(*r, c.want) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_TRUE(errors::Is(r.error(), *c.err)) << c.name << ": " << r.error().message;
      // The texts are compared as well as the kinds of error, because Is alone could also accept
      // an error that had been wrapped.
      EXPECT_EQ(r.error().message, c.err->message) << c.name;  // not wrapped
    }
  }
}

// GetCatalog has to list the catalogs before it can ask for one, so a failed listing surfaces
// here. The lower-case prefix appears once: the lookup passes the listing's error on without
// adding its own.
TEST(Lookup, ListingErrorIsReturnedAsWrappedByTheListing) {
  Harness h;
  h.service.On("GET /api/v1-beta/catalogs", {500, "down", "text/plain"});
  auto r = h.ep.GetCatalog("cat-1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "error response from server: Error response from server. Status code: 500; message: down");
}

// A deletion resolves the catalog and then the offering, and stops at the first that has no single
// match. "web" fits both "Web" and "WEB", so guessing could delete the wrong offering.
TEST(Lookup, DeleteOfferingWithUnknownOrAmbiguousOfferingSendsNoDelete) {
  struct Case {
    std::string text;
    const sdk::Error* err;
  };
  const std::vector<Case> cases = {{"nothing", &errors::ErrOfferingNotFound()},
                                   {"web", &errors::ErrOfferingAmbiguous()}};
  for (const auto& c : cases) {
    Harness h;
    h.service.On("GET /api/v1-beta/catalogs", {200, R"({"resources":[{"id":"cat-1","label":"C"}]})"});
    h.service.On("GET /api/v1-beta/catalogs/cat-1/offerings",
                 {200, R"({"resources":[{"id":"o1","label":"Web"},{"id":"o2","label":"WEB"}]})"});
    auto st = h.ep.DeleteOffering("C", c.text);
    ASSERT_FALSE(st) << c.text;
    EXPECT_TRUE(errors::Is(st.error(), *c.err)) << st.error().message;
    // The lookups do send GET requests, so the check is for the method and not for an empty
    // request list.
    for (const auto& seen : h.service.Requests()) EXPECT_NE(seen.method, "DELETE");
  }
}

// Two catalogs: "Alpha Tools" with two offerings, "Beta" with one offering
// without kinds; "Empty" has no offerings.
void RouteSearch(FakeService& s) {
  s.On("GET /api/v1-beta/catalogs",
       {200, R"({"resources":[{"id":"c1","label":"Alpha Tools"},{"id":"c2","label":"Beta"},
                              {"id":"c3","label":"Empty"}]})"});
  RouteSearchPages(s);
}

// An empty query switches its filter off. The catalog "Empty" is still left out, since a catalog
// without offerings is not a result, while an offering without kinds is.
TEST(Search, EmptyQueriesReturnEveryCatalogWithOfferings) {
  Harness h;
  RouteSearch(h.service);
  auto r = h.ep.Search("", "", "");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].ID, "c1");
  ASSERT_EQ((*r)[0].Offerings.size(), 2u);
  // The search fills this in from the label of the catalog it is walking.
  EXPECT_EQ((*r)[0].Offerings[0].CatalogName, "Alpha Tools");
  EXPECT_EQ((*r)[0].Offerings[0].Kinds.size(), 2u);
  EXPECT_EQ((*r)[1].ID, "c2");
  ASSERT_EQ((*r)[1].Offerings.size(), 1u);
  EXPECT_TRUE((*r)[1].Offerings[0].Kinds.empty());
}

// The three texts filter catalogs, offerings and versions in turn, and a catalog has to pass its
// own filter before its offerings are fetched. "TOOLS" finds "Alpha Tools" because case is
// ignored.
TEST(Search, QueriesFilterBySubstringOrId) {
  Harness h;
  RouteSearch(h.service);
  auto r = h.ep.Search("TOOLS", "redis", "2.");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 1u);
  ASSERT_EQ((*r)[0].Offerings.size(), 1u);
  const auto& kinds = (*r)[0].Offerings[0].Kinds;
  ASSERT_EQ(kinds.size(), 2u);
  // Versions that do not match are cut out of their kind, so what remains is a reduced copy of the
  // offering and not the full record.
  ASSERT_EQ(kinds[0].Versions.size(), 1u);
  EXPECT_EQ(kinds[0].Versions[0].ID, "v2");
  EXPECT_EQ(kinds[1].Versions[0].ID, "v3");
  // Only the matching catalog's offerings were fetched.
  for (const auto& seen : h.service.Requests()) EXPECT_EQ(seen.target.find("/c2/"), std::string::npos);

  // The same three arguments also accept IDs, with no flag to say which is meant.
  auto byID = h.ep.Search("c1", "o2", "v4");
  ASSERT_TRUE(byID);
  ASSERT_EQ(byID->size(), 1u);
  EXPECT_EQ((*byID)[0].Offerings[0].ID, "o2");
  EXPECT_EQ((*byID)[0].Offerings[0].Kinds[0].Versions[0].ID, "v4");
}

// The version filter removes kinds but not the offerings that held them. An offering is therefore
// listed even when "9.9" fits none of its versions, unlike a catalog, which disappears once it has
// no offerings.
TEST(Search, VersionQueryMatchingNothingKeepsOfferingsWithoutKinds) {
  Harness h;
  RouteSearch(h.service);
  auto r = h.ep.Search("alpha", "", "9.9");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  ASSERT_EQ((*r)[0].Offerings.size(), 2u);
  EXPECT_TRUE((*r)[0].Offerings[0].Kinds.empty());
  EXPECT_TRUE((*r)[0].Offerings[1].Kinds.empty());
}

// A 403 is an error of the request pipeline and gets the lower-case prefix. A 203 passes the
// pipeline as a success, and the search then refuses it itself with a text that has a separate
// "Error: " part.
TEST(Search, ListingFailures) {
  {
    Harness h;
    h.service.On("GET /api/v1-beta/catalogs", {403, R"({"error":"no"})"});
    auto r = h.ep.Search("", "", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "error response from server: Error response from server. Status code: 403");
  }
  {
    Harness h;
    h.service.On("GET /api/v1-beta/catalogs", {203, R"({"resources":[]})"});
    auto r = h.ep.Search("", "", "");
    ASSERT_FALSE(r);
    // What follows the prefix is not fixed by this test.
    EXPECT_TRUE(r.error().message.starts_with("Error response from server. Status code: 203. Error: "))
        << r.error().message;
  }
}

// A catalog whose offerings cannot be read fails the search, also when a later
// catalog is read fine.
TEST(Search, AFailedOfferingsFetchFailsTheWalk) {
  Harness h;
  RouteSearch(h.service);
  // Routed after RouteSearch so that this answer replaces the good one set there.
  h.service.On("GET /api/v1-beta/catalogs/c1/offerings", {500, "boom", "text/plain"});
  auto r = h.ep.Search("", "", "");
  ASSERT_FALSE(r);
  // Unlike a failed listing of the catalogs, this error reaches the caller without a prefix.
  EXPECT_EQ(r.error().message, "Error response from server. Status code: 500; message: boom");
  // The walk went on to the later catalogs.
  bool later = false;
  // c3 is the last catalog in the listing, so a request for its offerings shows that the failure
  // of c1 was kept and reported only after the walk had ended.
  for (const auto& seen : h.service.Requests()) later = later || seen.target == "/api/v1-beta/catalogs/c3/offerings";
  EXPECT_TRUE(later);
}

}  // namespace
}  // namespace apitest
