// Hostile servers against the HTTP client: redirects that would carry
// credentials elsewhere, header values that would split a header line, paths
// that would be folded, answers that trickle in.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sdk/rest/client.h"
#include "unit/rest/test_server.h"

namespace {

using namespace std::chrono_literals;
using sdk::rest::HTTPClient;
using sdk::rest::HTTPRequest;
using sdk::rest::Redirects;
using testsupport::RawCaptureServer;
using testsupport::SilentServer;
using testsupport::TestServer;

// The headers of a signed-in request of the pipeline.
HTTPRequest SignedIn(const std::string& url, const std::string& method = "GET") {
  HTTPRequest r;
  r.Method = method;
  r.URL = url;
  // Each value set here is distinct and non-empty, so a header that turns up at the wrong server
  // is recognisable. Accept is the odd one out: it is no credential and has to survive a redirect.
  r.Headers["Authorization"] = {"Bearer access.token.value"};
  r.Headers["X-Auth-Refresh-Token"] = {"refresh-secret"};
  r.Headers["X-Auth-Resource-Account"] = {"acct-1"};
  r.Headers["X-Auth-Resource-Group"] = {"group-1"};
  r.Headers["Cookie"] = {"session=abc"};
  r.Headers["Accept"] = {"application/json"};
  return r;
}

// These names repeat the ones set in SignedIn, apart from Accept. A credential header added there
// has to be added here too, or the redirect test will not look for it.
const char* kCredentialHeaders[] = {"Authorization", "X-Auth-Refresh-Token", "X-Auth-Resource-Account",
                                    "X-Auth-Resource-Group", "Cookie"};

// A server that answers /hop/* with a redirect to `target` (status from the
// path) and everything else with 200 and the method it saw.
void Redirector(TestServer& s, std::string target) {
  // The digits in the path become the status, so /hop/307 answers 307. The target is captured by
  // value because the handlers run long after this function has returned.
  s.Raw().Get(R"(/hop/(\d+))", [target](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_header("Location", target);
  });
  s.Raw().Post(R"(/hop/(\d+))", [target](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_header("Location", target);
  });
  // Echoing method and body shows what the redirect did to the request: "POST:" followed by the
  // JSON means both were kept, a bare "GET:" means the body was dropped with the method.
  auto land = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + ":" + req.body, "text/plain");
  };
  s.Raw().Get("/land", land);
  s.Raw().Post("/land", land);
}

// Sends a signed-in request that is redirected once, then reads from the landing server which
// headers arrived. Credentials must be gone after a change of origin and still present without
// one.
TEST(Redirects, CredentialsStayWithTheirOrigin) {
  auto other = TestServer::HTTP();
  Redirector(*other, "/land");
  other->Start();
  auto home = TestServer::HTTP();
  // Same host, another port: another origin.
  Redirector(*home, other->URL() + "/land");
  // The Location is relative, so it resolves against the home server itself and the origin does
  // not change.
  home->Raw().Get("/same", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/land");
  });
  home->Start();

  struct Case {
    const char* name;
    std::string path;
    std::string method;
    // Selects both the server that must have received the final request and whether credential
    // headers are expected there.
    bool crossOrigin;
    std::string wantBody;
  };
  const Case cases[] = {
      {"302 to another origin", "/hop/302", "GET", true, "GET:"},
      {"307 to another origin keeps the method", "/hop/307", "POST", true, "POST:{\"a\":1}"},
      {"303 to another origin becomes a GET", "/hop/303", "POST", true, "GET:"},
      {"same origin", "/same", "GET", false, "GET:"},
  };
  for (const auto& c : cases) {
    HTTPClient http;
    HTTPRequest req = SignedIn(home->URL() + c.path, c.method);
    if (c.method == "POST") req.Body = R"({"a":1})";
    auto resp = http.Send(req);
    ASSERT_TRUE(resp) << c.name << ": " << resp.error().message;
    EXPECT_EQ(resp->StatusCode, 200) << c.name;
    EXPECT_EQ(resp->Body, c.wantBody) << c.name;
    // Both servers also serve other paths, so the path check below proves that this is the landing
    // request and not the hop.
    const auto seen = (c.crossOrigin ? other : home)->Last();
    EXPECT_EQ(seen.path, "/land") << c.name;
    for (const char* h : kCredentialHeaders) {
      // This checks both directions: a client that strips credentials on every redirect would fail
      // the same-origin case.
      EXPECT_EQ(seen.HasHeader(h), !c.crossOrigin) << c.name << ": " << h;
    }
    EXPECT_EQ(seen.Header("Accept"), "application/json") << c.name;
  }
}

// Here following the redirect at all would be wrong, so the request must fail with the matching
// reason and the target must have recorded nothing.
TEST(Redirects, RefusedWhereTheyWouldLeak) {
  testsupport::TempDir dir;
  const auto cert = testsupport::MakeSelfSignedCert(dir.path());
  // Trusting the self-signed certificate lets the first HTTPS hop succeed. Without it the request
  // would end in a certificate error and never reach the redirect rule under test.
  testsupport::ScopedEnv trust("SSL_CERT_FILE", cert.certPath);
  auto plain = TestServer::HTTP();
  Redirector(*plain, "/land");
  plain->Start();
  auto tls = TestServer::HTTPS(cert);
  Redirector(*tls, plain->URL() + "/land");
  tls->Start();
  auto otherTLS = TestServer::HTTPS(cert);
  Redirector(*otherTLS, "/land");
  otherTLS->Start();
  // Source and target both speak HTTPS, so a refusal comes from the same-origin policy and not
  // from the rule against going from HTTPS to plain HTTP.
  auto tokenService = TestServer::HTTPS(cert);
  Redirector(*tokenService, otherTLS->URL() + "/land");
  tokenService->Start();
  auto loop = TestServer::HTTP();
  loop->Raw().Get("/again", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/again");
  });
  loop->Start();
  auto scheme = TestServer::HTTP();
  Redirector(*scheme, "file:///etc/passwd");
  scheme->Start();

  struct Case {
    const char* name;
    std::string url;
    std::string method;
    Redirects policy;
    // Null where the case has no second server that could receive the request.
    const TestServer* mustNotSee;
    std::string wantInError;
  };
  const Case cases[] = {
      {"HTTPS to HTTP", tls->URL() + "/hop/302", "GET", Redirects::kFollow, plain.get(), "plain HTTP"},
      {"HTTPS to HTTP, 307", tls->URL() + "/hop/307", "POST", Redirects::kFollow, plain.get(), "plain HTTP"},
      {"token form, 307 elsewhere", tokenService->URL() + "/hop/307", "POST", Redirects::kSameOriginOnly,
       otherTLS.get(), "only to the server"},
      {"token form, 302 elsewhere", tokenService->URL() + "/hop/302", "POST", Redirects::kSameOriginOnly,
       otherTLS.get(), "only to the server"},
      {"not HTTP", scheme->URL() + "/hop/302", "GET", Redirects::kFollow, nullptr, "not HTTP or HTTPS"},
      {"endless", loop->URL() + "/again", "GET", Redirects::kFollow, nullptr, "Stopped after 10 redirects"},
  };
  for (const auto& c : cases) {
    HTTPClient http;
    HTTPRequest req = SignedIn(c.url, c.method);
    req.Redirect = c.policy;
    // The refresh token is in the body here, and a 307 repeats the body at the new address.
    // Dropping credential headers would not be enough to protect it.
    if (c.method == "POST") req.Body = "grant_type=refresh_token&refresh_token=refresh-secret";
    auto resp = http.Send(req);
    ASSERT_FALSE(resp) << c.name;
    EXPECT_NE(resp.error().message.find(c.wantInError), std::string::npos) << c.name << ": "
                                                                           << resp.error().message;
    if (c.mustNotSee != nullptr) {
      EXPECT_TRUE(c.mustNotSee->Requests().empty()) << c.name;
    }
  }
  // The first request plus ten followed redirects make 11. The eleventh redirect answer is refused
  // without another request.
  EXPECT_EQ(loop->Requests().size(), 11u);
}

TEST(HeaderValues, ControlCharactersAreNeverSent) {
  struct Case {
    const char* name;
    std::string key;
    std::string value;
  };
  // The NUL case passes an explicit length of 3, since a plain literal would end at "g" and hold
  // nothing to refuse. The last case puts the line break in the name instead of the value.
  const Case cases[] = {
      {"CR LF in a token", "Authorization", "Bearer a.b.c\r\nX-Injected: yes"},
      {"bare LF", "X-Auth-Refresh-Token", "abc\nX-Injected: yes"},
      {"NUL", "X-Auth-Resource-Group", std::string("g\0h", 3)},
      {"DEL", "X-Auth-Resource-Account", "a\x7f"},
      {"escape", "Accept", "text/\x1b[2J"},
      {"colon in the name", "X-Bad: yes\r\nX-Other", "v"},
  };
  for (const auto& c : cases) {
    RawCaptureServer server;
    HTTPClient http;
    HTTPRequest req;
    req.Method = "GET";
    req.URL = server.URL() + "/x";
    req.Headers[c.key] = {c.value};
    auto resp = http.Send(req);
    ASSERT_FALSE(resp) << c.name;
    EXPECT_NE(resp.error().message.find("control character"), std::string::npos) << c.name;
    // No credential text in the message.
    EXPECT_EQ(resp.error().message.find("a.b.c"), std::string::npos) << c.name;
    // Nothing reached the server: its capture thread sees the listener shut.
  }
  // A tab inside a value is legal and goes out.
  RawCaptureServer server;
  HTTPClient http;
  HTTPRequest req;
  req.Method = "GET";
  req.URL = server.URL() + "/x";
  req.Headers["X-Note"] = {"a\tb"};
  auto resp = http.Send(req);
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_NE(server.Head().find("X-Note: a\tb\r\n"), std::string::npos);
}

// Folding dot segments would aim the DELETE at another resource: "/api/v1-beta/catalogs/../x"
// would become "/api/v1-beta/x". The raw request line is compared, so any rewriting by the client
// shows.
TEST(Paths, SentAsBuilt) {
  for (const std::string path : {"/api/v1-beta/catalogs/%2E", "/api/v1-beta/catalogs/%2E%2E",
                                 "/api/v1-beta/catalogs/../x", "/api/v1-beta/./catalogs/c.1.0"}) {
    RawCaptureServer server;
    HTTPClient http;
    HTTPRequest req;
    req.Method = "DELETE";
    req.URL = server.URL() + path;
    auto resp = http.Send(req);
    ASSERT_TRUE(resp) << path << ": " << resp.error().message;
    EXPECT_TRUE(server.Head().starts_with("DELETE " + path + " HTTP/1.1\r\n")) << server.Head();
  }
}

// Sends a status line and headers, then `chunk` bytes every `every` until
// `total` bytes went out or the client left.
class TrickleServer {
 public:
  TrickleServer(std::size_t total, std::size_t chunk, std::chrono::milliseconds every) {
    // The thread starts in the constructor body, when listener_ and stop_ are already built. It
    // serves a single connection and then ends.
    thread_ = std::thread([this, total, chunk, every] {
      int conn = ::accept(listener_.fd(), nullptr, nullptr);
      // The destructor's shutdown makes a waiting accept fail, so a server that was never
      // contacted can still be joined.
      if (conn < 0) return;
      char buf[4096];
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(total) + "\r\n\r\n";
      // MSG_NOSIGNAL turns a client that hung up into a failed send. Otherwise SIGPIPE would end
      // the whole test process.
      bool ok = ::send(conn, start.data(), start.size(), MSG_NOSIGNAL) > 0;
      const std::string piece(chunk, ' ');
      for (std::size_t sent = 0; ok && sent < total && !stop_; sent += chunk) {
        std::this_thread::sleep_for(every);
        // The last piece is cut to what remains, so the body never exceeds the announced
        // Content-Length.
        ok = ::send(conn, piece.data(), std::min(chunk, total - sent), MSG_NOSIGNAL) > 0;
      }
      ::close(conn);
    });
  }
  ~TrickleServer() {
    // The flag is set before the join so that the sending loop stops after its current pause
    // instead of playing out the rest of the body.
    stop_ = true;
    ::shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string URL() const { return listener_.URL(); }

 private:
  SilentServer listener_;
  // Atomic because the destructor writes it while the server thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(LowSpeed, AnAnswerThatTricklesInTimesOut) {
  struct Case {
    const char* name;
    std::size_t total, chunk;
    std::chrono::milliseconds every;
    bool wantTimeout;
  };
  // The first case would need 60 x 700 ms = 42 s to finish. The second sends 6000 / 1500 = 4
  // pieces in about 4 s, longer than the 2 s limit, so it also shows that the limit is not on the
  // total time.
  const Case cases[] = {
      // One byte every 700 ms never trips the idle limit of 2 s.
      {"one byte at a time", 60, 1, 700ms, true},
      // 1.5 KB a second arrives, however long it takes.
      {"slow but steady", 6000, 1500, 1000ms, false},
  };
  for (const auto& c : cases) {
    TrickleServer server(c.total, c.chunk, c.every);
    auto http = sdk::rest::NewTransport(2s);
    HTTPRequest req;
    req.Method = "GET";
    req.URL = server.URL() + "/slow";
    const auto start = std::chrono::steady_clock::now();
    auto resp = http->Send(req);
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.wantTimeout) {
      ASSERT_FALSE(resp) << c.name;
      EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTimeoutErrorKind))) << c.name;
      EXPECT_NE(resp.error().message.find("Less than 1 KB"), std::string::npos) << resp.error().message;
      // Far below the 42 s of the full answer, so the client must have given up by itself.
      EXPECT_LT(took, 6s) << c.name;
    } else {
      ASSERT_TRUE(resp) << c.name << ": " << resp.error().message;
      EXPECT_EQ(resp->Body.size(), c.total) << c.name;
    }
  }
}

}  // namespace
