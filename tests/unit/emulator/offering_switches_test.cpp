// The switches that help the offering command tests: request details in the
// log, and version lookups that answer less than the whole offering.
#include <signal.h>

#include <gtest/gtest.h>

#include "emulator_fixture.h"

namespace emutest {
namespace {

// Session makes its own requests too, such as the catalog and version lookups here, so the checks
// search the log for fragments and do not compare it as a whole.
TEST(EmulatorSwitches, LogRequestsAddsQueriesAndBodiesButNoSecrets) {
  TempDir dir;
  std::string log = dir.File("requests.log");
  Emulator emu({"--log", log, "--log-requests"});
  Session s(emu);
  std::string sandbox = s.CatalogID("Sandbox");
  s.Post("/api/v1-beta/catalogs/" + sandbox + "/import/offerings?zipurl=https%3A%2F%2Fe.com%2Fa-1.0.0.tgz");
  std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  s.Post("/api/v1-beta/versions/" + vl + "/preinstall", JSON{{"cluster_id", "c1"}, {"namespace", "n\nx"}});
  // The emulator is stopped before its log is opened, so that the text read below covers the
  // complete run.
  ASSERT_EQ(emu.Signal(SIGTERM), std::optional<int>(0));
  std::ifstream in(log);
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("/import/offerings 201 "), std::string::npos) << text;
  // The query is logged as it was sent, still percent-encoded, between two tabs. Nothing stands
  // between the second tab and the line end because this POST has no body.
  EXPECT_NE(text.find("\tzipurl=https%3A%2F%2Fe.com%2Fa-1.0.0.tgz\t\n"), std::string::npos) << text;
  EXPECT_NE(text.find("/preinstall 202 "), std::string::npos) << text;
  // Here the query field is the empty one, so two tabs come before the body. The line break inside
  // the namespace is logged as the two characters \n, which keeps one request on one line.
  EXPECT_NE(text.find("\t\t{\"cluster_id\":\"c1\",\"namespace\":\"n\\nx\"}\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(s.Token()), std::string::npos);
  EXPECT_EQ(text.find(kAPIKey), std::string::npos);
}

TEST(EmulatorSwitches, VersionAnswerWithoutKindsOrVersions) {
  struct Case {
    const char* answer;
    std::size_t kinds;
    std::size_t versions;
  };
  // "no-kinds" leaves no kind to look into, while "no-versions" keeps the kind and empties only
  // its version list. The default given to value() makes a missing key count as an empty array, so
  // either form of answer passes.
  for (const Case& c : {Case{"full", 1, 1}, Case{"no-kinds", 0, 0}, Case{"no-versions", 1, 0}}) {
    Emulator emu({"--version-answer", c.answer});
    Session s(emu);
    Answer a = s.Get("/api/v1-beta/versions/" + s.Locator("Dev Catalog", "nginx-ingress", "1.3.0"));
    ASSERT_EQ(a.status, 200) << c.answer;
    EXPECT_EQ(a.body.value("kinds", JSON::array()).size(), c.kinds) << c.answer;
    // Without a kind there is no element 0 to index, so the version count is checked only when one
    // is expected.
    if (c.kinds > 0) {
      EXPECT_EQ(a.body["kinds"][0].value("versions", JSON::array()).size(), c.versions) << c.answer;
    }
    EXPECT_EQ(a.body["name"], "nginx-ingress");
  }
  Emulator bad({"--version-answer", "some"});
  EXPECT_EQ(bad.URL(), "");
  // An exit status that never arrived becomes -1 here and fails the comparison, so only a real
  // exit with 2 passes.
  EXPECT_EQ(bad.Signal(0).value_or(-1), 2);
}

}  // namespace
}  // namespace emutest
