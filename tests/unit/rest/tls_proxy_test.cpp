// Certificate verification against a real local HTTPS server, and proxy
// selection from the environment.
#include <gtest/gtest.h>

#include <chrono>

#include "sdk/rest/client.h"
#include "https_fixture.h"
#include "test_server.h"

namespace {

using namespace std::chrono_literals;
using sdk::rest::Client;
using sdk::rest::Request;
using testsupport::ScopedEnv;
using testsupport::TestServer;

using TLSTest = testsupport::HTTPSHelloTest;

// The certificate was made in SetUp and signs itself, so with both variables unset nothing vouches
// for it. The server records a request only once it has been routed, so an empty list shows that
// the client gave up before sending one.
TEST_F(TLSTest, UntrustedCertificateIsRefused) {
  // A null value unsets the variable, and the old value comes back at the end of the test. This
  // stands before the client is built so that the transport cannot pick up an inherited store.
  ScopedEnv file("SSL_CERT_FILE", nullptr);
  ScopedEnv dir("SSL_CERT_DIR", nullptr);
  Client c(sdk::rest::NewTransport(5s));
  auto resp = c.Do(Request(server_->URL() + "/hello"));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTLSErrorKind))) << resp.error().message;
  EXPECT_NE(resp.error().message.find("not trusted"), std::string::npos) << resp.error().message;
  EXPECT_TRUE(server_->Requests().empty()) << "a request got through an unverified connection";
}

TEST_F(TLSTest, CertificateNamedBySSLCertFileIsTrusted) {
  // A self-signed certificate is its own issuer, so the server's certificate file also serves as
  // the trust store.
  ScopedEnv file("SSL_CERT_FILE", cert_.certPath);
  Client c(sdk::rest::NewTransport(5s));
  nlohmann::json j;
  auto resp = c.Do(Request(server_->URL() + "/hello"), sdk::rest::Target::JSON(&j));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(j["hello"], "world");
}

TEST(TLS, HostNameMustMatchTheCertificate) {
  // A trusted certificate issued for another name than the one dialled.
  testsupport::TempDir dir;
  auto cert = testsupport::MakeSelfSignedCert(dir.path(), "elsewhere.test", "DNS:elsewhere.test");
  // URL() dials "localhost" for HTTPS while the certificate names only elsewhere.test. The trust
  // file below holds this very certificate, so the name is the one thing left to refuse.
  auto server = TestServer::HTTPS(cert);
  server->Raw().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server->Start();
  ScopedEnv file("SSL_CERT_FILE", cert.certPath);
  Client c(sdk::rest::NewTransport(5s));
  auto resp = c.Do(Request(server->URL() + "/hello"));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTLSErrorKind))) << resp.error().message;
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(TLSTest, ForeignCertificateInTrustStoreDoesNotHelp) {
  testsupport::TempDir other;
  // Made with the same default names as the server's certificate but with another key. Subject and
  // host name both match, so the refusal has to come from the key and signature rather than from a
  // name.
  auto foreign = testsupport::MakeSelfSignedCert(other.path());
  ScopedEnv file("SSL_CERT_FILE", foreign.certPath);
  Client c(sdk::rest::NewTransport(5s));
  auto resp = c.Do(Request(server_->URL() + "/hello"));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTLSErrorKind))) << resp.error().message;
}

TEST(Proxy, UpperCaseHTTPProxyIsUsedAndLoopbackBypassesIt) {
  auto proxy = TestServer::HTTP();
  // A client sends a proxy the whole URL as request target, so the pattern accepts any path.
  proxy->Raw().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"via":"proxy"})", "application/json");
  });
  proxy->Start();
  // With the lower-case name unset, a proxy can come only from HTTP_PROXY. The two no-proxy names
  // are unset so that an inherited list cannot exempt the host.
  ScopedEnv lower("http_proxy", nullptr);
  ScopedEnv noProxy("NO_PROXY", nullptr);
  ScopedEnv noProxyLower("no_proxy", nullptr);
  ScopedEnv upper("HTTP_PROXY", proxy->URL());

  Client c(sdk::rest::NewTransport(5s));
  nlohmann::json j;
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  auto resp = c.Do(Request("http://catalog.example.invalid/v1/items?x=1"), sdk::rest::Target::JSON(&j));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(j["via"], "proxy");
  const auto seen = proxy->Last();
  EXPECT_EQ(seen.target, "http://catalog.example.invalid/v1/items?x=1");
  EXPECT_EQ(seen.Header("Host"), "catalog.example.invalid");

  // A loopback destination is reached directly.
  auto direct = TestServer::HTTP();
  direct->Raw().Get("/d", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  direct->Start();
  ASSERT_TRUE(c.Do(Request(direct->URL() + "/d")));
  // The same client made both requests. The proxy still counts just the first, and the direct
  // server has the second.
  EXPECT_EQ(proxy->Requests().size(), 1u);
  EXPECT_EQ(direct->Requests().size(), 1u);
}

TEST(Proxy, NoProxyListSkipsTheProxy) {
  auto proxy = TestServer::HTTP();
  proxy->Raw().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  proxy->Start();
  ScopedEnv lower("http_proxy", nullptr);
  ScopedEnv upper("HTTP_PROXY", proxy->URL());
  // The entry has no leading dot and still covers the subdomain catalog.example.invalid.
  ScopedEnv noProxy("NO_PROXY", "example.invalid");
  Client c(sdk::rest::NewTransport(2s));
  auto resp = c.Do(Request("http://catalog.example.invalid/x"));
  ASSERT_FALSE(resp);  // direct: the name does not resolve
  EXPECT_TRUE(proxy->Requests().empty());
}

}  // namespace

namespace {

// A port on 127.0.0.1 that refuses connections while the object lives.
class RefusingPort {
 public:
  // The socket is bound but never listens. The kernel therefore refuses connections to the port,
  // and the binding keeps other programs from taking it, which a port merely closed again could
  // not promise.
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is zero, so bind lets the kernel pick a free one, and getsockname then
    // reads back which it was.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("no port to refuse on");
    }
    port_ = ntohs(addr.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string Port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A proxy that cannot be reached is named as the proxy; when NO_PROXY may
// have sent the request past it, the failure is the service's as before.
TEST(Proxy, AProxyThatCannotBeReachedIsNamed) {
  RefusingPort refusing;
  const std::string closed = "127.0.0.1:" + refusing.Port();
  // The first three cases go to the proxy: its user and password and the URL's query are left out
  // of the text, and a proxy given without a scheme is shown without one. In the last four
  // NO_PROXY may apply, so the text names only the request: a parent domain, a name differing in
  // case and with a final dot, a star, and an address block, against which a host name cannot be
  // compared by its text.
  struct Case {
    std::string proxy;
    const char* noProxy;
    const char* url;
    std::string want;  // the start of the error text
  } cases[] = {
      {"http://user:pw@" + closed, nullptr, "https://kantile.invalid/api/x?token=t",
       "The proxy http://" + closed + " for https://kantile.invalid/api/x cannot be reached: Failed to connect to "},
      {closed, "other.invalid,.elsewhere.invalid", "https://kantile.invalid/x",
       "The proxy " + closed + " for https://kantile.invalid/x cannot be reached: "},
      {"http://proxy.invalid:3128", nullptr, "https://kantile.invalid/x",
       "The proxy http://proxy.invalid:3128 for https://kantile.invalid/x cannot be reached: "},
      {"http://" + closed, "invalid", "https://kantile.invalid/x", "GET https://kantile.invalid/x failed: "},
      {"http://" + closed, "KANTILE.invalid.", "https://kantile.invalid/x", "GET https://kantile.invalid/x failed: "},
      {"http://" + closed, "*", "https://kantile.invalid/x", "GET https://kantile.invalid/x failed: "},
      {"http://" + closed, "10.0.0.0/8", "https://kantile.invalid/x", "GET https://kantile.invalid/x failed: "},
  };
  ScopedEnv lower("https_proxy", nullptr);
  ScopedEnv noProxyLower("no_proxy", nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy + " / " + (c.noProxy ? c.noProxy : "-"));
    ScopedEnv proxy("HTTPS_PROXY", c.proxy);
    // Kept in a named string because ScopedEnv takes a pointer, where null means unset. A case
    // without a list thus runs with NO_PROXY absent, not empty.
    const std::string noProxyList = c.noProxy ? c.noProxy : "";
    ScopedEnv noProxy("NO_PROXY", c.noProxy ? &noProxyList : nullptr);
    Client client(sdk::rest::NewTransport(5s));
    auto resp = client.Do(Request(c.url));
    ASSERT_FALSE(resp);
    // Only the start is compared, since the rest of the text depends on the cause of the failure.
    EXPECT_TRUE(resp.error().message.starts_with(c.want)) << resp.error().message;
    EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTransportErrorKind))) << resp.error().message;
    // Only the first case has a password, "pw", and it must not show up anywhere in the text, not
    // just in the compared start.
    EXPECT_EQ(resp.error().message.find("pw"), std::string::npos) << resp.error().message;
  }
}

}  // namespace
