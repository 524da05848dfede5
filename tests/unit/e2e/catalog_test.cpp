// The catalog commands create, list, get and delete, run through the
// development host against the emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "host_fixture.h"

namespace e2e {
namespace {

// EmptyValues expects this text for an empty --catalog on delete as well, so the wording names
// --name in that case too.
const std::string kNameRequired = "You must provide a catalog name, using the flag --name.";

// std::getline drops the line break and yields nothing after the last one, so "a\n\nOK\n" gives
// "a", "" and "OK". That is why callers can expect "OK" from back(). Empty text gives an empty
// vector, on which back() must not be called.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Compares whole elements, case included: a list holding only "Team Apps 2" does not contain "Team
// Apps".
bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The steps share one Host and build on each other: the get and delete calls need the catalog
// created first, and the closing checks need it gone again.
TEST(CatalogCommands, CreateListGetDelete) {
  Host host;
  auto r = host.Catalog({"create", "--name", "Team Apps", "--description", "Apps of the team"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("OK"), std::string::npos) << Describe(r);

  r = host.Catalog({"list", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(Contains(Labels(r.out), "Team Apps")) << r.out;
  EXPECT_TRUE(Contains(Labels(r.out), "Dev Catalog")) << r.out;
  // The listing must also leave out a catalog that belongs to a different account.
  EXPECT_FALSE(Contains(Labels(r.out), "Other Account Catalog")) << r.out;

  r = host.Catalog({"get", "--catalog", "Team Apps", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // With exceptions switched off, invalid JSON parses to a discarded value instead of throwing. It
  // is not an object, so the next assertion stops the test and prints the raw output.
  JSON got = JSON::parse(r.out, nullptr, false);
  ASSERT_TRUE(got.is_object()) << r.out;
  EXPECT_EQ(got["label"], "Team Apps");
  EXPECT_EQ(got["short_description"], "Apps of the team");
  EXPECT_EQ(got["resource_group_id"], kGroup);
  // The ID is chosen by the service, so it is read from this answer and used for the lookup by ID
  // below.
  std::string id = got["id"].get<std::string>();
  EXPECT_EQ(r.out.find("OK"), std::string::npos) << "JSON mode prints no OK line";

  // The catalog ID finds the same catalog.
  r = host.Catalog({"get", "--catalog", id});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Team Apps"), std::string::npos) << Describe(r);
  EXPECT_NE(r.out.find("OK"), std::string::npos) << Describe(r);

  r = host.Catalog({"delete", "--catalog", "Team Apps"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  r = host.Catalog({"list", "--output", "json"});
  EXPECT_FALSE(Contains(Labels(r.out), "Team Apps")) << r.out;

  // Gone: {} in JSON mode, the not-found error otherwise.
  r = host.Catalog({"get", "--catalog", "Team Apps", "--output", "json"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(JSON::parse(r.out, nullptr, false), JSON::object()) << r.out;
  r = host.Catalog({"get", "--catalog", "Team Apps"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("FAILED"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find(kCatalogNotFound), std::string::npos) << Describe(r);
  // A second delete is an error, not a silent success.
  r = host.Catalog({"delete", "--catalog", "Team Apps"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find(kCatalogNotFound), std::string::npos) << Describe(r);
}

TEST(CatalogCommands, GetShowsTheOfferingTree) {
  Host host;
  auto r = host.Catalog({"get", "--catalog", "Dev Catalog"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = Lines(r.out);
  ASSERT_GE(lines.size(), 4u) << r.out;
  // The inner header, the catalog row, then its offerings below it.
  std::string text = r.out;
  // find() returns the first occurrence, so the positions compared below are those of the first
  // header, catalog and offering text in the output.
  auto header = text.find("Name");
  auto catalog = text.find("Dev Catalog");
  auto offering = text.find("|__nginx-ingress");
  // These three must be assertions: npos is the largest size_t, so the EXPECT_LT checks below
  // could pass with a text missing.
  ASSERT_NE(header, std::string::npos) << text;
  ASSERT_NE(catalog, std::string::npos) << text;
  ASSERT_NE(offering, std::string::npos) << text;
  EXPECT_LT(header, catalog);
  EXPECT_LT(catalog, offering);
  for (const char* s : {"Current State", "Version Locator", "Kubernetes", "OpenShift", "Published to public",
                        "Published to Zolters", "Published to account", "Validated", "Deprecated"}) {
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  }
  EXPECT_EQ(lines.back(), "OK");

  // An empty catalog is a single tree row.
  r = host.Catalog({"get", "--catalog", "Sandbox"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Sandbox"), std::string::npos);
  // The "|__" prefix marks an offering row, so its absence shows that nothing hangs below the
  // catalog.
  EXPECT_EQ(r.out.find("|__"), std::string::npos) << r.out;
}

// A catalog whose offerings cannot be read is still shown, alone.
TEST(CatalogCommands, GetShowsTheCatalogWhenItsOfferingsFail) {
  // The fault option is given when a Host starts and its path contains the catalog ID, so a first,
  // healthy Host has to supply the ID. This relies on the emulator giving "Dev Catalog" the same
  // ID at every start; otherwise the fault would miss and offerings would appear.
  std::string id;
  {
    Host host;
    auto r = host.Catalog({"list", "--output", "json"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    const JSON list = JSON::parse(r.out, nullptr, false);
    ASSERT_TRUE(list.is_array()) << r.out;
    for (const auto& c : list) {
      if (c.value("label", "") == "Dev Catalog") id = c.value("id", "");
    }
    ASSERT_FALSE(id.empty()) << r.out;
  }
  for (const char* mode : {"badjson", "truncated", "html500"}) {
    SCOPED_TRACE(mode);
    // The path is narrowed to the offerings of this one catalog, as in
    // "/api/v1-beta/catalogs/<id>/offerings=badjson", so that finding the catalog itself still
    // works.
    Host host({"--fault", "/api/v1-beta/catalogs/" + id + "/offerings=" + std::string(mode)});
    auto r = host.Catalog({"get", "--catalog", "Dev Catalog"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("Dev Catalog"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("|__"), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.out).back(), "OK");
  }
}

TEST(CatalogCommands, GetPublicCatalog) {
  Host host;
  // --catalog is ignored next to --public.
  auto r = host.Catalog({"get", "--public", "--catalog", "Dev Catalog", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON got = JSON::parse(r.out, nullptr, false);
  ASSERT_TRUE(got.is_object()) << r.out;
  EXPECT_EQ(got["label"], "Public Catalog");
  EXPECT_EQ(got["short_description"], "Public Catalog");
  EXPECT_TRUE(got.contains("offerings")) << r.out;

  r = host.Catalog({"get", "--public"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Public Catalog"), std::string::npos) << r.out;
  EXPECT_EQ(Lines(r.out).back(), "OK");
}

TEST(CatalogCommands, OutputModes) {
  Host host;
  auto json = host.Catalog({"list", "--output", "json"});
  auto upper = host.Catalog({"list", "--output", "JSON"});
  auto table = host.Catalog({"list"});
  auto yaml = host.Catalog({"list", "--output", "yaml"});
  // Iterating over pointers avoids copying the four results, and no output is compared unless all
  // four runs succeeded.
  for (const auto* r : {&json, &upper, &table, &yaml}) ASSERT_EQ(r->status, 0) << Describe(*r);

  JSON list = JSON::parse(json.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << json.out;
  // The four catalogs are the ones a fresh emulator shows this account. Other tests here count on
  // the same number, so a change to that data affects them too.
  EXPECT_EQ(list.size(), 4u);
  // Upper-case JSON must select JSON output as well; parsed values are compared, so spacing plays
  // no part.
  EXPECT_EQ(JSON::parse(upper.out, nullptr, false), list);
  // Four-blank indentation and nothing but the JSON.
  EXPECT_TRUE(json.out.starts_with("[\n    {")) << json.out;
  EXPECT_EQ(json.out.find("OK"), std::string::npos);
  // Any other format name is the table.
  EXPECT_EQ(yaml.out, table.out);
  EXPECT_NE(table.out.find("Last Updated"), std::string::npos) << table.out;
}

// Splits a table line into its cells: every cell is followed by three blanks.
TEST(CatalogCommands, ListTableLayout) {
  Host host;
  auto r = host.Catalog({"list"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "colour is off";
  auto lines = Lines(r.out);
  // Header, four catalogs, the trailing empty row, OK.
  ASSERT_EQ(lines.size(), 7u) << r.out;
  const std::string& header = lines[0];
  // Each column is as wide as its longest cell, here 18 for the name and 32 for the description.
  // These widths are tied to the emulator's data: a longer label or description there moves every
  // offset below.
  std::size_t nameW = std::string("Production Archive").size();
  std::size_t idW = 36;  // the emulator's IDs are UUIDs
  std::size_t descW = std::string("Software released to the account").size();
  // Each title is padded to its column width plus three: "Name" gets 17 blanks (21 in all), "ID"
  // gets 37 (39 in all) and "Description" gets 24 (35 in all). "Last Updated" therefore starts at
  // offset 95.
  std::string expectHeader = "Name" + std::string(nameW - 4 + 3, ' ') + "ID" + std::string(idW - 2 + 3, ' ') +
                             "Description" + std::string(descW - 11 + 3, ' ') + "Last Updated";
  EXPECT_TRUE(header.starts_with(expectHeader)) << "[" << header << "]\n[" << expectHeader << "]";
  // The last column is not padded, only followed by its three blanks.
  EXPECT_EQ(header, expectHeader + "   ") << "[" << header << "]";
  // 29 characters. Every timestamp has to have this length, so fractions of a second would fail
  // the size check below.
  std::size_t lastW = std::string("2024-01-11 00:00:00 +0000 UTC").size();

  // The JSON listing supplies the expected cells. Row i is compared with element i, so both
  // outputs must list the catalogs in the same order.
  JSON list = JSON::parse(host.Catalog({"list", "--output", "json"}).out, nullptr, false);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string& row = lines[1 + i];
    const JSON& c = list[i];
    std::string label = c.value("label", ""), id = c.value("id", ""), desc = c.value("short_description", "");
    // Only the text at the start of each cell is compared. The cells begin at offsets 0, 21, 60
    // and 95.
    EXPECT_EQ(row.substr(0, label.size()), label) << row;
    EXPECT_EQ(row.substr(nameW + 3, id.size()), id) << row;
    EXPECT_EQ(row.substr(nameW + 3 + idW + 3, desc.size()), desc) << row;
    // Takes the rest of the row from offset 95, which must be 29 characters of time and three
    // blanks. substr throws std::out_of_range if the row is shorter than that offset.
    std::string updated = row.substr(nameW + 3 + idW + 3 + descW + 3);
    EXPECT_EQ(updated.size(), lastW + 3) << "[" << row << "]";
    EXPECT_TRUE(updated.ends_with(" +0000 UTC   ")) << "[" << row << "]";
  }
  // The empty row: one empty cell padded to the first column and its blanks.
  EXPECT_EQ(lines[5], std::string(nameW + 3, ' ')) << "[" << lines[5] << "]";
  EXPECT_EQ(lines[6], "OK");
  // A short name is filled up to the same 21 characters: 11 for "Dev Catalog" and 10 blanks.
  EXPECT_NE(r.out.find("Dev Catalog" + std::string(nameW - 11 + 3, ' ')), std::string::npos);
}

TEST(CatalogCommands, ColourSequences) {
  Host host;
  auto r = host.Catalog({"list"}, {{"ZOLTCLOUD_COLOR", "true"}});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = Lines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  // Bold headers, and the first cell of each row in cyan.
  EXPECT_TRUE(lines[0].starts_with("\x1b[1mName")) << r.out;
  EXPECT_NE(lines[0].find("\x1b[1mLast Updated"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\x1b[36;1mDev Catalog\x1b[0m"), std::string::npos) << r.out;
  // Colour codes do not count for the column widths.
  auto plain = host.Catalog({"list"});
  std::string stripped;
  for (std::size_t i = 0; i < r.out.size(); ++i) {
    // Skips one colour sequence: the inner loop stops on its closing 'm' and the outer ++i steps
    // over that. For "\x1b[36;1mDev" the next character kept is 'D'. A sequence without an 'm'
    // would swallow the rest of the text.
    if (r.out[i] == '\x1b') {
      while (i < r.out.size() && r.out[i] != 'm') ++i;
      continue;
    }
    stripped += r.out[i];
  }
  // Equality with the plain run covers every blank, so padding computed from text that includes
  // the escape codes would show up here.
  EXPECT_EQ(stripped, plain.out);
}

TEST(CatalogCommands, TranslatedHeaders) {
  Host host;
  // The locale is stored by one command and must take effect in the later, separate plug-in runs
  // of the same Host.
  auto c = host.Zolt({"config", "--locale", "de_DE"});
  ASSERT_EQ(c.status, 0) << Describe(c);
  auto r = host.Catalog({"list"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("Beschreibung"), std::string::npos) << r.out;
  EXPECT_NE(lines[0].find("Zuletzt aktualisiert"), std::string::npos) << r.out;
  // The English title must be replaced, not merely joined by the translation.
  EXPECT_EQ(lines[0].find("Last Updated"), std::string::npos) << r.out;

  r = host.Catalog({"get", "--catalog", "Dev Catalog"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Aktueller Status"), std::string::npos) << r.out;
}

TEST(CatalogCommands, PermissionErrors) {
  {
    Host host({"--deny", "create-catalog"});
    auto r = host.Catalog({"create", "--name", "Blocked"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("You do not have the permission to create a catalog in this account."), std::string::npos)
        << Describe(r);
    // A refused command must also have had no effect, so the listing is read again after the
    // error.
    EXPECT_FALSE(Contains(Labels(host.Catalog({"list", "--output", "json"}).out), "Blocked"));
  }
  {
    Host host({"--deny", "delete-catalog"});
    auto r = host.Catalog({"delete", "--catalog", "Sandbox"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("You do not have the permission to delete this catalog."), std::string::npos)
        << Describe(r);
    EXPECT_TRUE(Contains(Labels(host.Catalog({"list", "--output", "json"}).out), "Sandbox"));
  }
}

TEST(CatalogCommands, ResourceGroupRequired) {
  // The empty second argument leaves the session without a resource group.
  Host host({}, "");
  const std::string text = "Resource group required. run command";
  for (auto args : std::vector<std::vector<std::string>>{{"create", "--name", "X"}, {"delete", "--catalog", "Sandbox"}}) {
    auto r = host.Catalog(args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(text), std::string::npos) << Describe(r);
    EXPECT_NE(r.err.find("zoltcloud target -g"), std::string::npos) << Describe(r);
  }
  // Reading needs no group, and nothing was created or deleted.
  auto r = host.Catalog({"list", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto labels = Labels(r.out);
  EXPECT_TRUE(Contains(labels, "Sandbox"));
  EXPECT_FALSE(Contains(labels, "X"));
}

TEST(CatalogCommands, AwkwardNames) {
  Host host;
  // The lookup differs from the created name in letter case only; the double blank and the quotes
  // must match as they are. Folding works code point by code point, so the last Σ becomes σ and
  // not the word-final ς.
  struct Case {
    std::string create;  // the name created
    std::string lookup;  // how it is asked for afterwards
  } cases[] = {
      {"Two  Spaces Here", "two  spaces here"},
      {"Quote \"Mark\" and 'apostrophe'", "quote \"mark\" and 'apostrophe'"},
      {"Ärger Katalog", "ärger katalog"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
  };
  for (const auto& c : cases) {
    auto r = host.Catalog({"create", "--name", c.create});
    ASSERT_EQ(r.status, 0) << c.create << "\n" << Describe(r);
    r = host.Catalog({"get", "--catalog", c.lookup, "--output", "json"});
    ASSERT_EQ(r.status, 0) << c.lookup << "\n" << Describe(r);
    JSON got = JSON::parse(r.out, nullptr, false);
    // The label comes back exactly as created, not in its folded form.
    EXPECT_EQ(got.value("label", ""), c.create) << c.lookup << "\n" << r.out;
    r = host.Catalog({"get", "--catalog", c.lookup});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find(c.create), std::string::npos) << r.out;
  }
  auto r = host.Catalog({"list"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Ärger Katalog"), std::string::npos);
  // Delete has to ignore letter case too, including for letters outside ASCII.
  r = host.Catalog({"delete", "--catalog", "ärger katalog"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_FALSE(Contains(Labels(host.Catalog({"list", "--output", "json"}).out), "Ärger Katalog"));
}

TEST(CatalogCommands, EmptyValues) {
  Host host;
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"create", "--name", ""}, kNameRequired},
      {{"create", "--description", "only a description"}, kNameRequired},
      {{"delete", "--catalog", ""}, kNameRequired},
      {{"get", "--catalog", ""}, "If not targeting the public catalog, you must provide the --catalog flag"},
      {{"get", "--catalog", "no such catalog"}, kCatalogNotFound},
  };
  for (const auto& c : cases) {
    auto r = host.Catalog(c.args);
    EXPECT_TRUE(r.status == 1 || r.status == 2) << Describe(r);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << Describe(r);
    // By shell convention a process ended by signal n has status 128 + n, for example 139 for
    // SIGSEGV.
    EXPECT_LT(r.status, 128) << "crashed\n" << Describe(r);
  }
  // Still the four initial catalogs: no rejected create added one and no rejected delete removed
  // one.
  EXPECT_EQ(Labels(host.Catalog({"list", "--output", "json"}).out).size(), 4u);
}

TEST(CatalogSession, ExpiredTokenIsRefreshed) {
  Host host({"--token-lifetime", "3"});
  // Read before any command runs, so that a token replaced later can be told from the one the
  // session started with.
  std::string before = host.ConfigFile()["IAMToken"];
  auto r = host.Catalog({"list", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The pause outlasts the token lifetime set above, so the next command starts with an expired
  // token and has to renew it to succeed.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  r = host.Catalog({"list", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(Labels(r.out).size(), 4u) << r.out;
  // The plug-in is a separate process, so the renewed token is visible only by reading the
  // configuration file again.
  JSON cfg = host.ConfigFile();
  std::string after = cfg["IAMToken"];
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.starts_with("Bearer ")) << after;
  // The refresh kept the rest of the session.
  EXPECT_EQ(cfg["APIEndpoint"], host.Endpoint());
  EXPECT_EQ(cfg["ResourceGroup"]["GUID"], kGroup);
}

TEST(CatalogSession, CertificateIsVerified) {
  Host host;
  // A successful run first shows that the connection works, so the failure below can be put down
  // to the replaced certificate file.
  auto ok = host.Catalog({"list", "--output", "json"});
  ASSERT_EQ(ok.status, 0) << Describe(ok);

  // Another self-signed certificate that does not vouch for this emulator.
  emutest::Emulator other({}, true);
  // SSL_CERT_FILE is the variable from which OpenSSL takes its trusted certificates; here it names
  // only the other emulator's.
  auto r = host.Catalog({"list"}, {{"SSL_CERT_FILE", other.CertPath()}});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("FAILED"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find("certificate"), std::string::npos) << Describe(r);
  // No catalog data may be shown once the certificate has been refused.
  EXPECT_EQ(r.out.find("Dev Catalog"), std::string::npos) << Describe(r);
}

}  // namespace
}  // namespace e2e
