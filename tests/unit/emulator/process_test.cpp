// The emulator as a process: its first output line, HTTPS with the
// certificate it makes, clean stops, saved state and its options.
#include "emulator_fixture.h"

namespace emutest {
namespace {

// Checks the emulator's life as a process, from its first output line to its exit status. Tests
// start an Emulator, use it through a Session or a plain client, then end it with Signal or wait
// for it to refuse its start. An empty URL together with a nonzero exit status marks a refused
// start: 2 for bad options, 1 for a port or state file it cannot use. Tests that restart on the
// same state file keep it in a TempDir of their own, which outlives the separate processes, and
// stop the first process with SIGTERM before the next one loads the file.
TEST(EmulatorProcess, ServesHTTPSWithACertificateClientsCanTrust) {
  Emulator emu({}, true);
  ASSERT_TRUE(emu.URL().starts_with("https://127.0.0.1:")) << emu.URL();
  Session s(emu);  // fails unless the certificate verifies
  EXPECT_EQ(s.Get("/api/v1-beta/catalogs").status, 200);

  // The same certificate covers the name localhost.
  std::string port = emu.URL().substr(emu.URL().rfind(':') + 1);
  // Verification also compares the host name, so this needs a certificate that names localhost
  // besides the address used above.
  httplib::Client byName("https://localhost:" + port);
  byName.set_ca_cert_path(emu.CertPath().c_str());
  byName.enable_server_certificate_verification(true);
  auto r = byName.Get("/api/v1-beta/catalogs");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 401) << "reached the service, which wants a token";

  // A client that does not trust it is refused during the handshake.
  httplib::Client untrusting(emu.URL());
  untrusting.set_ca_cert_path("/nonexistent/ca.pem");
  untrusting.enable_server_certificate_verification(true);
  // An empty result means that no HTTP answer came at all, unlike the 401 above, which needed a
  // completed handshake.
  EXPECT_FALSE(untrusting.Get("/api/v1-beta/catalogs"));
}

TEST(EmulatorProcess, PlainHTTPFirstLineIsTheBaseURLAndStopsCleanlyOnSignals) {
  // Each signal needs a process of its own, since the first one ends it.
  for (int sig : {SIGTERM, SIGINT}) {
    Emulator emu;
    ASSERT_TRUE(emu.URL().starts_with("http://127.0.0.1:")) << emu.URL();
    Session s(emu);
    EXPECT_EQ(s.Get("/ui/v1/landing/context").status, 200);
    // Status 0 shows that the emulator handled the signal. Had it died of it, Signal would return
    // 128 + 15 = 143 for SIGTERM or 130 for SIGINT.
    EXPECT_EQ(emu.Signal(sig), std::optional<int>(0)) << "signal " << sig << "; stderr: " << emu.Stderr();
  }
}

TEST(EmulatorProcess, StateIsSavedOnStopAndLoadedAtStart) {
  // Separate from the directory inside each Emulator, which is deleted with that emulator and
  // could not carry the file to the second run.
  TempDir dir;
  std::string state = dir.File("state.json");
  std::string catalogID, locator;
  {
    Emulator emu({"--state", state});
    Session s(emu);
    Answer c = s.Post("/api/v1-beta/catalogs",
                      JSON{{"label", "Kept"}, {"resource_group_id", "rg"}, {"short_description", "survives"}});
    ASSERT_EQ(c.status, 201);
    catalogID = c.body["id"];
    // The Locator call below expects this import to create the offering kept-app with version
    // 1.0.0, matching the archive's name.
    ASSERT_EQ(s.Post("/api/v1-beta/catalogs/" + catalogID + "/import/offerings?zipurl=https://e.com/kept-app-1.0.0.tgz")
                  .status,
              201);
    locator = s.Locator("Kept", "kept-app", "1.0.0");
    ASSERT_EQ(s.Post("/api/v1-beta/versions/" + locator + "/account-publish").status, 202);
    // Sandbox is not created here, so it has to come from the seed. Deleting it lets the second
    // run show that loading a state does not bring seeded entries back.
    ASSERT_EQ(s.Delete("/api/v1-beta/catalogs/" + s.CatalogID("Sandbox")).status, 200);
    // The stop must come before the scope ends, because the destructor kills with SIGKILL and
    // would leave no chance to save.
    ASSERT_EQ(emu.Signal(SIGTERM), std::optional<int>(0)) << emu.Stderr();
  }
  ASSERT_TRUE(std::filesystem::exists(state));
  // The mask keeps the nine permission bits, which must equal 0600: read and write for the owner
  // and nothing for others.
  EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    Emulator emu({"--state", state});
    Session s(emu);  // tokens of the first run are not needed: a new login works
    Answer got = s.Get("/api/v1-beta/catalogs/" + catalogID);
    ASSERT_EQ(got.status, 200) << got.raw;
    EXPECT_EQ(got.body["short_description"], "survives");
    EXPECT_EQ(got.body["url"], emu.URL() + "/api/v1-beta/catalogs/" + catalogID) << "addresses follow the new port";
    EXPECT_EQ(s.State(locator), "account-published");
    EXPECT_THROW(s.CatalogID("Sandbox"), std::runtime_error) << "the deletion was kept too";
  }
}

TEST(EmulatorProcess, LoginsSurviveARestartWithTheSameState) {
  TempDir dir;
  std::string state = dir.File("state.json");
  std::string token;
  {
    Emulator emu({"--state", state});
    Session s(emu);
    // Copied out because the Session ends with this scope, while the token is tried against two
    // later processes.
    token = s.Token();
    ASSERT_EQ(emu.Signal(SIGTERM), std::optional<int>(0)) << emu.Stderr();
  }
  {
    Emulator emu({"--state", state});
    // A plain client rather than a Session, which would log in again and hide whether the old
    // token still works.
    auto c = emu.Client();
    Answer got = ToAnswer(c->Get("/api/v1-beta/catalogs", {{"Authorization", "Bearer " + token}}));
    EXPECT_EQ(got.status, 200) << got.raw;
    // The file is edited next, so the process that uses it has to be gone first.
    ASSERT_EQ(emu.Signal(SIGTERM), std::optional<int>(0)) << emu.Stderr();
  }
  // A state file of an older emulator has no key: it loads, and old tokens
  // are refused while new logins work.
  JSON doc;
  {
    std::ifstream in(state);
    doc = JSON::parse(in);
  }
  // If the key were missing, the erase would do nothing and the 401 below would prove nothing
  // about it.
  ASSERT_TRUE(doc.contains("token_signing_key"));
  doc.erase("token_signing_key");
  {
    std::ofstream out(state);
    out << doc.dump();
  }
  Emulator emu({"--state", state});
  auto c = emu.Client();
  EXPECT_EQ(ToAnswer(c->Get("/api/v1-beta/catalogs", {{"Authorization", "Bearer " + token}})).status, 401);
  Session fresh(emu);
  EXPECT_EQ(fresh.Get("/api/v1-beta/catalogs").status, 200);
}

TEST(EmulatorProcess, APortInUseIsRefused) {
  Emulator first;
  ASSERT_FALSE(first.URL().empty());
  std::string port = first.URL().substr(first.URL().rfind(':') + 1);
  // The fixture puts its own --listen with port 0 in front, so this case relies on the later
  // option winning.
  Emulator second({"--listen", "127.0.0.1:" + port});
  EXPECT_EQ(second.URL(), "") << "no URL line";
  // Signal 0 only waits for the exit. Status 1 sets a failed start apart from the 2 of a bad
  // option.
  EXPECT_EQ(second.Signal(0, 5000).value_or(-1), 1);
  EXPECT_NE(second.Stderr().find("cannot listen on 127.0.0.1:" + port), std::string::npos) << second.Stderr();
  // The first one still answers.
  EXPECT_EQ(ToAnswer(first.Client()->Get("/api/v1-beta/catalogs")).status, 401);
}

TEST(EmulatorProcess, ASecondEmulatorOnTheSameStateFileIsRefused) {
  TempDir dir;
  const std::string state = dir.File("state.json");
  {
    Emulator first({"--state", state});
    Session s(first);
    ASSERT_EQ(s.Post("/api/v1-beta/catalogs", JSON{{"label", "First's"}, {"resource_group_id", "rg"}}).status, 201);
    Emulator second({"--state", state, "--no-seed"});
    EXPECT_EQ(second.URL(), "") << "no URL line";
    EXPECT_EQ(second.Signal(0, 5000).value_or(-1), 1);
    EXPECT_NE(second.Stderr().find("the state file " + state + " is in use by another emulator"), std::string::npos)
        << second.Stderr();
    // The first emulator must save and exit here, so that the next one finds both its catalog and
    // a free file.
    ASSERT_EQ(first.Signal(SIGTERM), std::optional<int>(0)) << first.Stderr();
  }
  // The first one's save stands, and the file is free again.
  Emulator next({"--state", state});
  ASSERT_FALSE(next.URL().empty()) << next.Stderr();
  Session s(next);
  EXPECT_NO_THROW(s.CatalogID("First's"));
}

TEST(EmulatorProcess, BrokenStateFileStopsTheStartWithoutTouchingIt) {
  TempDir dir;
  std::string state = dir.File("state.json");
  {
    std::ofstream out(state);
    // Valid JSON with a foreign format value, so the refusal has to come from the content and not
    // from a parse error.
    out << "{\"format\": \"something else\"}";
  }
  Emulator emu({"--state", state});
  EXPECT_EQ(emu.URL(), "") << "no URL line";
  EXPECT_EQ(emu.Signal(0, 5000).value_or(-1), 1);
  EXPECT_NE(emu.Stderr().find("state file"), std::string::npos) << emu.Stderr();
  std::ifstream in(state);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"format\": \"something else\"}");
}

TEST(EmulatorProcess, HelpListsEveryOptionAndBadOptionsAreRefused) {
  {
    Emulator help({"--help"});
    // URL() is simply the first output line, which for --help is the usage line instead of an
    // address.
    EXPECT_EQ(help.URL(), "Usage: kantile-emulator [OPTIONS]");
    EXPECT_EQ(help.Signal(0).value_or(-1), 0);
  }
  // Each row is refused on its own. --write-cert, for one, is accepted when the fixture pairs it
  // with --tls-self-signed, but not alone.
  const std::vector<std::vector<std::string>> bad = {
      {"--deny", "everything"},
      {"--token-lifetime", "soon"},
      {"--request-timeout", "0"},
      {"--tls-cert", "/tmp/only-a-cert.pem"},
      {"--write-cert", "/tmp/x.pem"},
      {"--frobnicate"},
  };
  for (const auto& args : bad) {
    Emulator emu(args);
    EXPECT_EQ(emu.URL(), "") << args[0];
    EXPECT_EQ(emu.Signal(0).value_or(-1), 2) << args[0];
    EXPECT_NE(emu.Stderr().find("kantile-emulator:"), std::string::npos) << args[0];
  }
}

TEST(EmulatorProcess, RequestLogNamesPathsButNoSecrets) {
  TempDir dir;
  std::string log = dir.File("requests.log");
  Emulator emu({"--log", log});
  Session s(emu);
  s.Get("/api/v1-beta/catalogs");
  s.Get("/api/v1-beta/nope");
  // Stopping first means the log gets no more lines while it is read.
  ASSERT_EQ(emu.Signal(SIGTERM), std::optional<int>(0));
  std::ifstream in(log);
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("POST /identity/token 200"), std::string::npos) << text;
  EXPECT_NE(text.find("GET /api/v1-beta/catalogs 200"), std::string::npos) << text;
  EXPECT_NE(text.find("GET /api/v1-beta/nope 404"), std::string::npos) << text;
  // The token was in the login answer and in the headers of both GETs, and the API key in the
  // login form, so both passed through the logged requests.
  EXPECT_EQ(text.find(s.Token()), std::string::npos);
  EXPECT_EQ(text.find(kAPIKey), std::string::npos);
}

}  // namespace
}  // namespace emutest
