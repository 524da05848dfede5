// offering create, delete, import-version and refresh-version through the
// development host against the emulator.
#include <gtest/gtest.h>

#include "offering_fixture.h"

namespace e2e {
namespace {

// The tests that import this archive then look for an offering called my-app, so the file name
// matters. A new name here also means new names in those lookups and in the encoded query of the
// create test.
const std::string kZip = "https://example.com/charts/my-app-1.2.3.tgz";

// Reads the offerings through the emulator session instead of the command under test, so a check
// on stored state does not lean on the command's own output. Gives the first record with that
// name, or a null JSON when none matches, which is why callers test is_object() or is_null()
// before using fields.
JSON OfferingNamed(emutest::Session& s, const std::string& catalog, const std::string& name) {
  auto list = s.Get("/api/v1-beta/catalogs/" + s.CatalogID(catalog) + "/offerings");
  for (const auto& o : list.body["resources"]) {
    if (o["name"] == name) return o;
  }
  return JSON();
}

TEST(OfferingImport, CreateImportsTheArchiveWithItsConfigurationSwitch) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "create", "--catalog", "Sandbox", "--zipurl", kZip});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(OutLines(r.out).back(), "OK") << r.out;
  auto s = h.Session();
  // Without --include-config the switch is sent as "false".
  auto sent = h.LastChange();
  // The catalog was given by name but the path must carry its ID, so the expected path is built
  // from the ID the emulator reports.
  EXPECT_EQ(sent.request, "POST /api/v1-beta/catalogs/" + s.CatalogID("Sandbox") + "/import/offerings");
  // The address travels as a percent-encoded query value: "://" becomes "%3A%2F%2F", while dots
  // and hyphens stay as they are.
  EXPECT_EQ(sent.query, "zipurl=https%3A%2F%2Fexample.com%2Fcharts%2Fmy-app-1.2.3.tgz&includeConfig=false");
  JSON o = OfferingNamed(s, "Sandbox", "my-app");
  ASSERT_TRUE(o.is_object());
  // The stored version holds the address in plain form again, so the encoding above affects the
  // transfer and not the record.
  EXPECT_EQ(o["kinds"][0]["versions"][0]["tgz_url"], kZip);

  r = h.Catalog({"offering", "create", "--catalog", "Sandbox", "--zipurl",
                "https://example.com/charts/other-app-2.0.0.tgz", "--include-config"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Comparing the end of the query is enough here: it shows which archive was sent and that the
  // switch turned to true.
  EXPECT_TRUE(h.LastChange().query.ends_with("other-app-2.0.0.tgz&includeConfig=true")) << h.LastChange().query;
  EXPECT_TRUE(OfferingNamed(s, "Sandbox", "other-app").is_object());
}

TEST(OfferingImport, CreateWithoutCatalogImportsNothing) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "create", "--zipurl", kZip});
  // A missing catalog ends with status 1 and the not-found text, unlike the missing flags in
  // UsageErrors, which end with status 2.
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Has(r.err, kCatalogNotFoundText)) << Describe(r);
  // Changes() leaves GET requests out, so this allows lookups before the refusal but no import.
  EXPECT_TRUE(h.Changes().empty());
}

TEST(OfferingImport, DeleteRemovesTheOffering) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "delete", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(OutLines(r.out).back(), "OK");
  // Catalog() marks the log before it runs, so the count covers this one command. The assertion
  // also guards the index on the next line.
  ASSERT_EQ(h.Changes().size(), 1u);
  EXPECT_TRUE(h.Changes()[0].starts_with("DELETE /api/v1-beta/catalogs/")) << h.Changes()[0];
  auto s = h.Session();
  EXPECT_TRUE(OfferingNamed(s, "Dev Catalog", "nginx-ingress").is_null());

  // Gone now: the service's answer is passed up.
  r = h.Catalog({"offering", "delete", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Has(r.err, kOfferingNotFoundText)) << Describe(r);
  // No second DELETE goes out: the missing offering is noticed while it is being looked up.
  EXPECT_TRUE(h.Changes().empty());
}

TEST(OfferingImport, ImportVersionSaysWhatItImportedOnlyAfterSuccess) {
  LoggedHost h;
  auto r = h.Catalog({"offering", "import-version", "--catalog", "Dev Catalog", "--offering", "nginx-ingress",
                     "--zipurl", "https://example.com/charts/nginx-ingress.tgz", "--target-version", "1.4.0"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Comparing the whole list fixes the order too: the import message comes first, then OK, with
  // nothing between or after them.
  EXPECT_EQ(OutLines(r.out), (std::vector<std::string>{"Importing version 1.4.0 of nginx-ingress...", "OK"}));
  auto s = h.Session();
  auto sent = h.LastChange();
  // The path needs the offering's ID although the command was given its name, so the ID is read
  // from the emulator's record.
  EXPECT_EQ(sent.request, "POST /api/v1-beta/catalogs/" + s.CatalogID("Dev Catalog") + "/offerings/" +
                              OfferingNamed(s, "Dev Catalog", "nginx-ingress")["id"].get<std::string>() + "/version");
  EXPECT_EQ(sent.query,
            "zipurl=https%3A%2F%2Fexample.com%2Fcharts%2Fnginx-ingress.tgz&targetVersion=1.4.0&includeConfig=false");
  // The archive name carries no version number, so a locator under 1.4.0 shows that
  // --target-version decided the version.
  EXPECT_FALSE(s.Locator("Dev Catalog", "nginx-ingress", "1.4.0").empty());

  // A failed import says nothing of its own.
  r = h.Catalog({"offering", "import-version", "--catalog", "Dev Catalog", "--offering", "no-such-offering",
                 "--zipurl", "https://example.com/charts/x-1.0.0.tgz"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_FALSE(Has(r.out, "Importing")) << r.out;
  EXPECT_TRUE(Has(r.err, kOfferingNotFoundText)) << Describe(r);
}

TEST(OfferingImport, RefreshVersionReloadsDraftsOnly) {
  LoggedHost h;
  auto s = h.Session();
  // Both versions belong to the same offering, so being a draft is what separates the accepted
  // refresh from the refused one.
  const std::string draft = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0-draft");
  const std::string plain = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  const std::string zip = "https://example.com/charts/nginx-ingress-1.1.1.tgz";

  auto r = h.Catalog({"offering", "refresh-version", "--vl", draft, "--zipurl", zip});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(OutLines(r.out), (std::vector<std::string>{
                                 "Refreshing version 1.1.0-draft of nginx-ingress to use " + zip, "OK"}));
  ASSERT_EQ(h.Changes().size(), 1u);
  auto sent = h.LastChange();
  // The PUT addresses the offering, not the version. Which version to reload is told by
  // targetVersion in the query.
  EXPECT_EQ(sent.request, "PUT /api/v1-beta/catalogs/" + s.CatalogID("Dev Catalog") + "/offerings/" +
                              OfferingNamed(s, "Dev Catalog", "nginx-ingress")["id"].get<std::string>() + "/reload");
  // The target stays 1.1.0-draft although the archive is named 1.1.1: a refresh replaces the
  // contents of a version and does not rename it.
  EXPECT_EQ(sent.query, "zipurl=https%3A%2F%2Fexample.com%2Fcharts%2Fnginx-ingress-1.1.1.tgz"
                        "&targetVersion=1.1.0-draft&includeConfig=false");

  r = h.Catalog({"offering", "refresh-version", "--vl", plain, "--zipurl", zip});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Has(r.err, kNotDraftText)) << Describe(r);
  // The refusal comes before the PUT, so the published archive of 1.3.0 is not touched.
  EXPECT_TRUE(h.Changes().empty());

  // The lookup's own error comes back unchanged.
  r = h.Catalog({"offering", "refresh-version", "--vl", "nosuchcatalog.nosuchversion", "--zipurl", zip});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Has(r.err, "Error response from server")) << Describe(r);
  EXPECT_TRUE(h.Changes().empty());
}

TEST(OfferingImport, RefreshVersionStopsWhenTheAnswerLacksTheVersion) {
  // The shape of the answer is set by an emulator argument at start, so each case needs a host of
  // its own.
  for (const char* answer : {"no-kinds", "no-versions"}) {
    LoggedHost h({"--version-answer", answer});
    auto s = h.Session();
    const std::string draft = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0-draft");
    auto r = h.Catalog({"offering", "refresh-version", "--vl", draft, "--zipurl", kZip});
    EXPECT_EQ(r.status, 1) << answer << Describe(r);
    // This is the shared beginning of both messages, which lets one check serve the two answers.
    // The next check requires the locator to be named as well.
    EXPECT_TRUE(Has(r.err, "The catalog service returned no")) << answer << Describe(r);
    EXPECT_TRUE(Has(r.err, draft)) << Describe(r);
    EXPECT_TRUE(h.Changes().empty()) << answer;
  }
}

// Reported flags end with the usage error naming the flag; stray words end
// every command with the bare usage error before anything is sent.
TEST(OfferingImport, UsageErrors) {
  // One host can serve the whole table because Catalog() marks the log anew for each case.
  LoggedHost h;
  struct Case {
    std::vector<std::string> args;
    // Empty for the stray-word cases, where the check looks for "Incorrect Usage." alone.
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"offering", "delete", "--catalog", "Dev Catalog"}, "The --offering is required: offering ID."},
      {{"offering", "import-version", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"},
       "The --zipurl is required: Zip URL Flag Value."},
      {{"offering", "refresh-version", "--zipurl", kZip}, "The --version-locator is required:"},
      {{"offering", "create", "--catalog", "Sandbox", "--zipurl", kZip, "stray"}, ""},
      {{"offering", "delete", "--catalog", "Dev Catalog", "--offering", "nginx-ingress", "stray"}, ""},
      {{"offering", "import-version", "--offering", "nginx-ingress", "--zipurl", kZip, "stray"}, ""},
      {{"offering", "refresh-version", "--vl", "a.b", "stray"}, ""},
  };
  for (const auto& c : cases) {
    auto r = h.Catalog(c.args);
    // Labels failures by subcommand, such as "delete" for a missing flag and "delete stray" for a
    // stray word.
    const std::string what = c.args[1] + (c.message.empty() ? " stray" : "");
    EXPECT_EQ(r.status, 2) << what << Describe(r);
    EXPECT_TRUE(Has(r.err, "Incorrect Usage." + (c.message.empty() ? "" : " " + c.message))) << what << Describe(r);
    EXPECT_TRUE(Has(r.out, "USAGE") || Has(r.out, "NAME")) << what << Describe(r);
    // Requests() is stricter than Changes(): even a lookup or a sign-in would fail here. The
    // front() call is evaluated only when the expectation fails, so the list then has an entry to
    // show.
    EXPECT_TRUE(h.Requests().empty()) << what << h.Requests().front();
  }
}

TEST(OfferingImport, NamesWithQuotesBlanksAndNonASCIILetters) {
  LoggedHost h;
  // The same name passes through creation, lookup and import, so quotes, blanks and multi-byte
  // letters must survive all three.
  const std::string name = "Équipe \"α\" apps";
  auto r = h.Catalog({"create", "--name", name});
  ASSERT_EQ(r.status, 0) << Describe(r);
  r = h.Catalog({"offering", "create", "--catalog", name, "--zipurl", kZip});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto s = h.Session();
  EXPECT_TRUE(OfferingNamed(s, name, "my-app").is_object());

  // Neither name exists. The catalog is reported because it is resolved first, so the slashes and
  // the question mark in the offering name do not end up in a changing request.
  r = h.Catalog({"offering", "delete", "--catalog", "Dev \"Catalog\" ü", "--offering", "a b/../c?d"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Has(r.err, kCatalogNotFoundText)) << Describe(r);
  EXPECT_TRUE(h.Changes().empty());
}

}  // namespace
}  // namespace e2e
