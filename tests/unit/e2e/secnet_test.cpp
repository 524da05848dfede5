// The plug-in against services that misbehave on purpose: redirects that
// would carry the tokens elsewhere, token answers that would inject headers,
// error pages full of terminal sequences, answers that trickle in, a token
// service that never answers, credentials inside an endpoint URL.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "host_fixture.h"
// The servers of the REST tests; their temporary folder type is renamed, as
// the process helpers bring one of the same name.
#define TempDir RestTempDir
#include "unit/rest/test_server.h"
#undef TempDir

namespace e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::TestServer;

const char* kCredentialHeaders[] = {"Authorization", "X-Auth-Refresh-Token", "X-Auth-Resource-Account",
                                    "X-Auth-Resource-Group"};

// Control characters other than the line ends and tabs of the program's own
// layout (trace dumps end their lines with CR LF), and C1 written in UTF-8.
bool HasControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) return true;
  }
  return false;
}

// A signed-in host plus HTTPS servers of its own, trusted beside the
// emulator through one certificate bundle.
class Hostile {
 public:
  Hostile() : cert_(testsupport::MakeSelfSignedCert(dir_.path())) {
    bundle_ = dir_.path() + "/bundle.pem";
    std::ofstream out(bundle_);
    out << std::ifstream(host_.Emulator().CertPath()).rdbuf() << std::ifstream(cert_.certPath).rdbuf();
  }

  std::unique_ptr<TestServer> HTTPS() { return TestServer::HTTPS(cert_); }

  // zoltcloud catalog ARGS with the bundle trusted and the extra settings.
  ProcessResult Catalog(std::vector<std::string> args, std::map<std::string, std::string> extra) {
    extra["SSL_CERT_FILE"] = bundle_;
    return host_.Catalog(std::move(args), std::move(extra));
  }

  // Replaces the stored access token by an expired one, so that the next
  // command refreshes it first.
  std::string ExpireAccessToken() {
    JSON cfg = host_.ConfigFile();
    // {"alg":"none"} . {"exp":1000}
    cfg["IAMToken"] = "Bearer eyJhbGciOiJub25lIn0.eyJleHAiOjEwMDB9.c2ln";
    std::ofstream(host_.ConfigHome() + "/config.json") << cfg.dump(2);
    return cfg["IAMToken"];
  }

  Host& host() { return host_; }

 private:
  Host host_;
  testsupport::TempDir dir_;
  testsupport::CertFiles cert_;
  std::string bundle_;
};

void AnswerEmptyList(TestServer& s) {
  s.Raw().Get("/api/v1-beta/catalogs", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"offset":0,"limit":0,"total_count":0,"resource_count":0,"resources":[]})",
                     "application/json");
  });
}

TEST(HostileServices, RedirectsKeepTheTokensHome) {
  Hostile h;
  auto plain = TestServer::HTTP();
  AnswerEmptyList(*plain);
  plain->Start();
  auto elsewhere = h.HTTPS();
  AnswerEmptyList(*elsewhere);
  elsewhere->Start();

  struct Case {
    const char* name;
    std::string location;
    TestServer* target;
    bool refused;
  };
  const Case cases[] = {
      {"HTTPS to plain HTTP on another host", plain->URL() + "/api/v1-beta/catalogs", plain.get(), true},
      {"HTTPS to another origin", elsewhere->URL() + "/api/v1-beta/catalogs", elsewhere.get(), false},
  };
  for (const auto& c : cases) {
    auto front = h.HTTPS();
    const std::string location = c.location;
    front->Raw().Get("/api/v1-beta/catalogs", [location](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", location);
    });
    front->Start();
    const std::size_t before = c.target->Requests().size();
    auto r = h.Catalog({"list"}, {{"KANTILE_ENDPOINT", front->URL()}});
    EXPECT_EQ(front->Last().Header("X-Auth-Refresh-Token").empty(), false) << c.name;
    if (c.refused) {
      EXPECT_EQ(r.status, 1) << c.name << Describe(r);
      EXPECT_NE((r.out + r.err).find("plain HTTP"), std::string::npos) << Describe(r);
      EXPECT_EQ(c.target->Requests().size(), before) << c.name;
    } else {
      EXPECT_EQ(r.status, 0) << c.name << Describe(r);
      ASSERT_EQ(c.target->Requests().size(), before + 1) << c.name;
      const auto seen = c.target->Last();
      for (const char* header : kCredentialHeaders) EXPECT_FALSE(seen.HasHeader(header)) << c.name << header;
    }
  }
}

TEST(HostileServices, TokenAnswersThatWouldInjectHeaders) {
  struct Case {
    const char* name;
    std::string answer;
  };
  const Case cases[] = {
      {"CR LF in the access token",
       R"({"access_token":"a.b.c\r\nX-Injected: yes","refresh_token":"new-refresh","token_type":"Bearer","expiration":4102444800})"},
      {"no access token", R"({"refresh_token":"new-refresh","token_type":"Bearer","expiration":4102444800})"},
      {"blank in the access token",
       R"({"access_token":"a.b c","refresh_token":"new-refresh","token_type":"Bearer","expiration":4102444800})"},
  };
  for (const auto& c : cases) {
    Hostile h;
    const std::string expired = h.ExpireAccessToken();
    const JSON before = h.host().ConfigFile();
    auto iam = h.HTTPS();
    const std::string answer = c.answer;
    iam->Raw().Post("/identity/token", [answer](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer, "application/json");
    });
    iam->Start();
    auto kantile = h.HTTPS();
    AnswerEmptyList(*kantile);
    kantile->Start();

    auto r = h.Catalog({"list"}, {{"KANTILE_ENDPOINT", kantile->URL()}, {"IAM_ENDPOINT", iam->URL()}});
    EXPECT_EQ(r.status, 1) << c.name << Describe(r);
    EXPECT_NE((r.out + r.err).find("Login token is expired"), std::string::npos) << c.name << Describe(r);
    EXPECT_EQ(iam->Requests().size(), 1u) << c.name;
    EXPECT_TRUE(kantile->Requests().empty()) << c.name;
    const JSON after = h.host().ConfigFile();
    EXPECT_EQ(after["IAMToken"], before["IAMToken"]) << c.name;
    EXPECT_EQ(after["IAMRefreshToken"], before["IAMRefreshToken"]) << c.name;
  }
}

TEST(HostileServices, ErrorPagesAreCutAndEscaped) {
  Hostile h;
  auto kantile = h.HTTPS();
  const std::string page = "x\x1b]0;T\a\x1b[2J\xc2\x9b" "2J" + std::string(5 << 20, 'y');
  kantile->Raw().Get("/api/v1-beta/catalogs", [page](const httplib::Request&, httplib::Response& res) {
    res.status = 502;
    res.set_content(page, "text/html");
  });
  kantile->Start();
  for (const std::string trace : {"", "true"}) {
    auto r = h.Catalog({"list"}, {{"KANTILE_ENDPOINT", kantile->URL()}, {"ZOLTCLOUD_TRACE", trace}});
    EXPECT_EQ(r.status, 1) << Describe(r).substr(0, 3000);
    const std::string all = r.out + r.err;
    EXPECT_FALSE(HasControl(all)) << "trace " << trace;
    EXPECT_LT(all.size(), 40000u) << "trace " << trace;
    EXPECT_NE(all.find("x\\x1b]0;T\\x07\\x1b[2J\\u009b2J"), std::string::npos) << all.substr(0, 3000);
    EXPECT_NE(all.find("[cut: the first 2000 characters of 5242895 bytes are shown]"), std::string::npos)
        << all.substr(0, 3000);
  }
}

TEST(HostileServices, CredentialsInTheEndpointAreMasked) {
  Hostile h;
  auto kantile = h.HTTPS();
  AnswerEmptyList(*kantile);
  kantile->Start();
  const std::string url = "https://svc-user:hunter2-secret@localhost:" + std::to_string(kantile->Port());
  auto r = h.Catalog({"list"}, {{"KANTILE_ENDPOINT", url}, {"ZOLTCLOUD_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.err.find("Request URL GET https://[PRIVATE DATA HIDDEN]@localhost:"), std::string::npos) << r.err;
  EXPECT_EQ((r.out + r.err).find("hunter2-secret"), std::string::npos) << Describe(r);
}

// Sends headers, then one byte every 700 ms for a minute.
class Trickle {
 public:
  Trickle() {
    thread_ = std::thread([this] {
      int conn = ::accept(listener_.fd(), nullptr, nullptr);
      if (conn < 0) return;
      char buf[8192];
      (void)::recv(conn, buf, sizeof buf, 0);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 90\r\n\r\n";
      bool ok = ::send(conn, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (int i = 0; ok && i < 90 && !stop_; ++i) {
        std::this_thread::sleep_for(700ms);
        ok = ::send(conn, " ", 1, MSG_NOSIGNAL) > 0;
      }
      ::close(conn);
    });
  }
  ~Trickle() {
    stop_ = true;
    ::shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string URL() const { return listener_.URL(); }

 private:
  testsupport::SilentServer listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(HostileServices, SlowServicesEndWithTheTimeout) {
  Hostile h;
  {
    Trickle kantile;
    const auto start = std::chrono::steady_clock::now();
    auto r = h.Catalog({"list"}, {{"KANTILE_ENDPOINT", kantile.URL()}, {"HALVANE_KT_TIMEOUT", "3"}});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE((r.out + r.err).find("Less than 1 KB"), std::string::npos) << Describe(r);
    EXPECT_LT(took, 15s);
  }
  {
    // A token service that accepts the connection and never answers.
    testsupport::SilentServer iam;
    h.ExpireAccessToken();
    const auto start = std::chrono::steady_clock::now();
    auto r = h.Catalog({"list"}, {{"IAM_ENDPOINT", iam.URL()}, {"HALVANE_KT_TIMEOUT", "3"}});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE((r.out + r.err).find("Login token is expired"), std::string::npos) << Describe(r);
    EXPECT_LT(took, 15s);
  }
}

}  // namespace
}  // namespace e2e
