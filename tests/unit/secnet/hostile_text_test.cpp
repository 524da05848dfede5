// Hostile text from servers and settings: token answers, error bodies, header
// dumps, URLs with credentials, path values.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/api/operation.h"
#include "plugin/api/trace_render.h"
#include "sdk/auth/iam.h"
#include "sdk/auth/uaa.h"
#include "sdk/rest/client.h"
#include "sdk/trace/trace.h"
#include "unit/rest/test_server.h"

namespace {

using testsupport::TestServer;

// C0 but the line feed, DEL, and C1 written in UTF-8 (C2 80 to C2 9F).
bool HasControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) return true;
  }
  return false;
}

TEST(TokenAnswers, OnlyPlainTokensAreAccepted) {
  struct Case {
    const char* name;
    nlohmann::json answer;
    bool ok;
  };
  const Case cases[] = {
      {"plain", {{"access_token", "a.b.c"}, {"refresh_token", "r1"}, {"token_type", "Bearer"}}, true},
      {"no refresh token", {{"access_token", "a.b.c"}, {"token_type", "Bearer"}}, true},
      {"CR LF in the access token",
       {{"access_token", "a.b.c\r\nX-Injected: yes"}, {"refresh_token", "r1"}, {"token_type", "Bearer"}},
       false},
      {"no access token", {{"refresh_token", "r1"}, {"token_type", "Bearer"}}, false},
      {"empty access token", {{"access_token", ""}, {"token_type", "Bearer"}}, false},
      {"blank in the access token", {{"access_token", "a.b c"}, {"token_type", "Bearer"}}, false},
      {"tab in the refresh token", {{"access_token", "a.b.c"}, {"refresh_token", "r\t1"}, {"token_type", "Bearer"}},
       false},
      {"escape in the token type", {{"access_token", "a.b.c"}, {"token_type", "Bearer\x1b[2J"}}, false},
      {"C1 in the access token", {{"access_token", "a.b\xc2\x9b" "c"}, {"token_type", "Bearer"}}, false},
  };
  for (const auto& c : cases) {
    auto svc = TestServer::HTTP();
    const std::string body = c.answer.dump();
    svc->Raw().Post("/identity/token", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    svc->Raw().Post("/oauth/token", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    svc->Start();
    auto rest = std::make_shared<sdk::rest::Client>(std::make_shared<sdk::rest::HTTPClient>());

    sdk::auth::iam::Client iam(sdk::auth::iam::DefaultConfig(svc->URL()), rest);
    auto token = iam.GetToken(sdk::auth::iam::RefreshTokenRequest("old-refresh"));
    EXPECT_EQ(static_cast<bool>(token), c.ok) << "IAM: " << c.name;
    if (!token) {
      EXPECT_NE(token.error().message.find("is missing or is not a plain token"), std::string::npos)
          << token.error().message;
      EXPECT_FALSE(HasControl(token.error().message)) << c.name;
    }

    sdk::auth::uaa::Client uaa(sdk::auth::uaa::DefaultConfig(svc->URL()), rest);
    auto uaaToken = uaa.GetToken(sdk::auth::uaa::RefreshTokenRequest("old-refresh"));
    EXPECT_EQ(static_cast<bool>(uaaToken), c.ok) << "UAA: " << c.name;
  }
}

TEST(ErrorBodies, ShownCutAndEscapedButKeptWhole) {
  const std::string big = "<html>" + std::string(50000, 'x') + "</html>";
  struct Case {
    const char* name;
    std::string body;
    std::string want;  // "" = the body itself
    bool cut;
  };
  const Case cases[] = {
      {"short text", "not found", "", false},
      {"line feeds stay", "line one\nline two", "", false},
      {"terminal title and clear", "x\x1b]0;T\a\x1b[2J", "x\\x1b]0;T\\x07\\x1b[2J", false},
      {"carriage return", "a\rb", "a\\x0db", false},
      {"C1 control", "a\xc2\x9b" "2Jb", "a\\u009b2Jb", false},
      {"stray byte", "a\x9b" "2J", "a\\x9b2J", false},
      {"multi-byte text", "caf\xc3\xa9 \xe6\x97\xa5", "", false},
      {"50 KB page", big, big.substr(0, 2000), true},
  };
  for (const auto& c : cases) {
    const std::string shown = sdk::rest::ShownBody(c.body);
    const std::string want = c.want.empty() ? c.body : c.want;
    if (c.cut) {
      EXPECT_TRUE(shown.starts_with(want)) << c.name;
      EXPECT_NE(shown.find("[cut: the first 2000 characters of 50013 bytes are shown]"), std::string::npos)
          << shown.substr(2000);
      EXPECT_LT(shown.size(), 2100u) << c.name;
    } else {
      EXPECT_EQ(shown, want) << c.name;
    }
    EXPECT_FALSE(HasControl(shown)) << c.name;

    auto err = sdk::rest::MakeErrorResponse(500, c.body);
    EXPECT_EQ(sdk::rest::AsErrorResponse(err)->Message, c.body) << c.name;
    EXPECT_FALSE(HasControl(err.message)) << c.name;
    EXPECT_LT(err.message.size(), 2200u) << c.name;
  }
  // The cut counts characters, not bytes: a multi-byte character is never split.
  std::string japanese;
  for (int i = 0; i < 2500; ++i) japanese += "\xe6\x97\xa5";
  const std::string shown = sdk::rest::ShownBody(japanese);
  EXPECT_TRUE(shown.starts_with(japanese.substr(0, 6000))) << shown.substr(0, 20);
  EXPECT_EQ(shown.substr(6000, 7), " [cut: ");
}

// An error page (HTML or plain text from a proxy in front of the service) is
// shown in the error's text on one line: every line break one blank, none at
// the end, other controls escaped, cut where the trace's form is cut. The
// error keeps the page as it came.
TEST(ErrorBodies, PagesAreShownOnOneLine) {
  const struct {
    const char* name;
    std::string body, shown;
  } cases[] = {
      {"HTML page with CR LF", "<html>\r\n<body>502 Bad Gateway</body>\r\n</html>\r\n",
       "<html> <body>502 Bad Gateway</body> </html>"},
      {"each break one blank", "a\rb\nc\r\n\r\nd\n\r", "a b c  d"},
      {"leading breaks and other controls", "\n\tbad\x1b[2J\r\n", " \\x09bad\\x1b[2J"},
      {"only breaks", "\r\n\n\r", ""},
      {"no breaks", "not found", "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sdk::rest::ShownBodyOnOneLine(c.body), c.shown);
    auto err = sdk::rest::MakeErrorResponse(502, c.body);
    EXPECT_EQ(err.message, "Error response from server. Status code: 502; message: " + c.shown);
    EXPECT_EQ(sdk::rest::AsErrorResponse(err)->Message, c.body);
  }

  // A long page is cut after as many characters of the body as before; a
  // CR LF counts as two, also when the cut falls between them.
  std::string page;
  for (int i = 0; i < 1000; ++i) page += "line\r\n";
  const std::string flat = sdk::rest::ShownBodyOnOneLine(page, 2000);
  const std::string note = " [cut: the first 2000 characters of 6000 bytes are shown]";
  std::string want;
  for (int i = 0; i < 333; ++i) want += "line ";
  want += "li";
  EXPECT_EQ(flat, want + note);
  EXPECT_NE(sdk::rest::ShownBody(page, 2000).find(note), std::string::npos);
  EXPECT_EQ(sdk::rest::ShownBodyOnOneLine("ab\r\ncd", 3), "ab [cut: the first 3 characters of 6 bytes are shown]");
  EXPECT_EQ(sdk::rest::ShownBodyOnOneLine("ab\r\ncd", 4), "ab [cut: the first 4 characters of 6 bytes are shown]");
  EXPECT_EQ(sdk::rest::ShownBodyOnOneLine("ab\r\ncd", 5), "ab c [cut: the first 5 characters of 6 bytes are shown]");
}

TEST(TraceMasking, LowerCaseHeadersAndURLCredentials) {
  sdk::rest::Response resp;
  resp.StatusCode = 200;
  resp.RawHeader =
      "HTTP/2 200\r\nx-auth-token: tok-secret\r\nauthorization: Bearer bearer-secret\r\n"
      "x-auth-refresh-token: refresh-secret\r\nset-cookie: session=cookie-secret\r\nx-api-key: key-secret\r\n"
      "content-type: application/json\r\n\r\n";
  resp.Headers["Set-Cookie"] = {"session=cookie-secret"};
  resp.Headers["X-Api-Key"] = {"key-secret"};
  resp.Headers["X-Auth-Token"] = {"tok-secret"};
  resp.Headers["Authorization"] = {"Bearer bearer-secret"};
  resp.Headers["Content-Type"] = {"application/json"};
  const std::string dump = sdk::trace::Sanitize(sdk::rest::DumpResponse(resp));
  const std::string line = sdk::trace::Sanitize(kt::api::RenderResponse(resp));
  for (const std::string& text : {dump, line}) {
    for (const char* secret : {"tok-secret", "bearer-secret", "refresh-secret", "cookie-secret", "key-secret"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    }
  }
  EXPECT_TRUE(dump.starts_with("HTTP/2 200\r\nX-Auth-Token: [PRIVATE DATA HIDDEN]")) << dump;
  EXPECT_NE(dump.find("Content-Type: application/json\r\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Set-Cookie: [PRIVATE DATA HIDDEN]\nX-Api-Key: [PRIVATE DATA HIDDEN]\n"), std::string::npos)
      << dump;
  EXPECT_NE(line.find("Set-Cookie: [[PRIVATE DATA HIDDEN]]"), std::string::npos) << line;

  struct Case {
    std::string in, want;
  };
  const Case urls[] = {
      {"Request URL GET https://user:pa55@kantile.example:8443/api/v1-beta/catalogs",
       "Request URL GET https://[PRIVATE DATA HIDDEN]@kantile.example:8443/api/v1-beta/catalogs"},
      {"Request URL GET http://only-user@host/x", "Request URL GET http://[PRIVATE DATA HIDDEN]@host/x"},
      {"GET https://host/path/user@example.com", "GET https://host/path/user@example.com"},
      {"mail me at someone@example.com", "mail me at someone@example.com"},
  };
  for (const auto& c : urls) EXPECT_EQ(sdk::trace::Sanitize(c.in), c.want);
}

TEST(PathValues, DotsCannotClimb) {
  struct Case {
    std::string value, want;
  };
  const Case cases[] = {
      {".", "/api/v1-beta/catalogs/%2E"},
      {"..", "/api/v1-beta/catalogs/%2E%2E"},
      {"...", "/api/v1-beta/catalogs/..."},
      {"catalog.version", "/api/v1-beta/catalogs/catalog.version"},
      {"../x", "/api/v1-beta/catalogs/..%2Fx"},
      {".hidden", "/api/v1-beta/catalogs/.hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::api::FillPath("/api/v1-beta/catalogs/{}", {c.value}), c.want);
}

}  // namespace
