// The IAM and UAA token clients against a local token service: the forms they
// send, their credentials, answer decoding and the mapping of error documents.
#include <gtest/gtest.h>

#include <chrono>

#include "deploy_settings.h"
#include "sdk/auth/errors.h"
#include "sdk/auth/iam.h"
#include "sdk/auth/token_request.h"
#include "sdk/auth/uaa.h"
#include "sdk/auth/unix_time.h"
#include "test_server.h"

namespace {

using namespace std::chrono_literals;
using testsupport::TestServer;

// Base64 turns each started group of three bytes into four characters, and EVP_EncodeBlock also
// writes a terminating NUL, hence the extra byte in the buffer. For "cf:" that is 4 * 1 + 1 = 5
// bytes, of which "Y2Y6" stays.
std::string Base64Std(const std::string& in) {
  // Independent of the client's encoder: OpenSSL's.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  // EVP_EncodeBlock returns the length without the NUL, so this cuts the terminator off; left in,
  // it would make the comparison with the header fail.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A token service whose next answer (status, body) the test chooses.
class TokenService {
 public:
  // All routes share one handler, so a test sets the answer without naming a path and then checks
  // in Last() which path the client chose. The routes are in place before Start, so the server
  // never listens without them.
  TokenService() : server_(TestServer::HTTP()) {
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
      // The handler runs on a thread of the server while the test thread may call Answer, so both
      // take the lock.
      std::lock_guard lock(mu_);
      res.status = status_;
      res.set_content(body_, contentType_);
    };
    server_->Raw().Post("/identity/token", answer);
    server_->Raw().Post("/identity/initiate_ims_2fa", answer);
    server_->Raw().Get("/identity/.well-known/openid-configuration", answer);
    server_->Raw().Post("/oauth/token", answer);
    server_->Raw().Post("/oauth/token/disconnect", answer);
    server_->Start();
  }
  // Replaces status, body and content type under one lock, so a request can't get the status of
  // one answer with the body of another. The answer stays in force for every later request until
  // the next call, and leaving out contentType sets it back to JSON rather than keeping the
  // previous one.
  void Answer(int status, std::string body, std::string contentType = "application/json") {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
    contentType_ = std::move(contentType);
  }
  std::string URL() const { return server_->URL(); }
  testsupport::SeenRequest Last() const { return server_->Last(); }

 private:
  std::unique_ptr<TestServer> server_;
  std::mutex mu_;
  int status_ = 200;
  std::string body_ = "{}";
  std::string contentType_ = "application/json";
};

// Every call builds a new client with a transport of its own, so tests share no connections
// through it.
std::shared_ptr<sdk::rest::Client> RestClient() {
  return std::make_shared<sdk::rest::Client>(sdk::rest::NewTransport(5s));
}

TEST(TokenRequest, FormRules) {
  auto req = sdk::auth::NewTokenRequest("password");
  // Setting a parameter again replaces its value instead of adding a second one: only "second"
  // reaches the form.
  req.SetTokenParam("username", "first").SetTokenParam("username", "second");
  // Several response types become one form value joined by commas, not repeated keys.
  req.SetResponseType({"cloud_iam", "uaa"});
  sdk::auth::FormValues form;
  req.SetValue(form);
  EXPECT_EQ(form.at("grant_type"), (std::vector<std::string>{"password"}));
  EXPECT_EQ(form.at("response_type"), (std::vector<std::string>{"cloud_iam,uaa"}));
  EXPECT_EQ(form.at("username"), (std::vector<std::string>{"second"}));

  sdk::auth::FormValues none;
  // A request without response types still writes the key, with an empty string as its value.
  sdk::auth::NewTokenRequest("x").SetValue(none);
  EXPECT_EQ(none.at("response_type"), (std::vector<std::string>{""}));

  bool applied = false;
  // The options run while the request is being built, so applied is already true when the function
  // returns, with nothing sent. What an option sets is kept next to the refresh token.
  auto withOpt = sdk::auth::iam::RefreshTokenRequest(
      "rt", {[&](sdk::auth::TokenRequest& r) {
        applied = true;
        r.SetTokenParam("extra", "1");
      }});
  EXPECT_TRUE(applied);
  EXPECT_EQ(withOpt.Params().at("extra"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(withOpt.Params().at("refresh_token"), (std::vector<std::string>{"rt"}));
  EXPECT_EQ(withOpt.GetGrantType(), "refresh_token");

  // A null request is reported by an exception and not through a Result. EXPECT_THROW checks only
  // the type, so the call is repeated below to compare the text.
  EXPECT_THROW(sdk::auth::SetValue(nullptr, form), sdk::FatalError);
  try {
    sdk::auth::SetValue(nullptr, form);
  } catch (const sdk::FatalError& e) {
    EXPECT_STREQ(e.what(), "authentication: token request is nil");
  }
}

TEST(IAM, DefaultConfig) {
  auto c = sdk::auth::iam::DefaultConfig("https://iam.example");
  EXPECT_EQ(c.IAMEndpoint, "https://iam.example");
  // The token endpoint is derived from the base address by appending /identity/token.
  EXPECT_EQ(c.TokenEndpoint, "https://iam.example/identity/token");
  EXPECT_EQ(c.ClientID, "hv");
  EXPECT_EQ(c.ClientSecret, deploy::kIAMClientSecret);
  EXPECT_EQ(c.UAAClientID, "cf");
  EXPECT_EQ(c.UAAClientSecret, "");
}

TEST(IAM, RefreshSendsTheFormAndBasicCredentials) {
  TokenService svc;
  // The user id is 2^53 + 1, the first whole number a double can't hold. Decoding it by way of a
  // double would give 9007199254740992 and fail the check below.
  svc.Answer(200, R"({"access_token":"AT","refresh_token":"RT2","token_type":"Bearer",
                      "scope":"ibm","expiration":1700000000,"ims_user_id":9007199254740993})");
  sdk::auth::iam::Client client(sdk::auth::iam::DefaultConfig(svc.URL()), RestClient());
  auto token = client.GetToken(sdk::auth::iam::RefreshTokenRequest("old&refresh token"));
  ASSERT_TRUE(token) << token.error().message;

  auto seen = svc.Last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/identity/token");
  // The body is compared as a whole, which also fixes the order of the keys: they are sorted by
  // name. In the token, "&" becomes %26, as it would otherwise end the value, and the space
  // becomes "+".
  EXPECT_EQ(seen.body, "grant_type=refresh_token&refresh_token=old%26refresh+token&response_type=cloud_iam");
  EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
  // The client id and secret travel in the Basic header as "id:secret" and are not part of the
  // form.
  EXPECT_EQ(seen.Header("Authorization"),
            "Basic " + Base64Std(std::string("hv:") + deploy::kIAMClientSecret));
  EXPECT_EQ(seen.Header("Accept"), "application/json");

  EXPECT_EQ(token->AccessToken, "AT");
  EXPECT_EQ(token->RefreshToken, "RT2");
  EXPECT_EQ(token->TokenType, "Bearer");
  EXPECT_EQ(token->Scope, "ibm");
  EXPECT_EQ(token->Expiry.Seconds(), 1700000000);
  EXPECT_EQ(token->IMSUserID, 9007199254740993LL);
}

TEST(IAM, UAAResponseTypeAddsUAAClientAndEmptyTokenEndpointFallsBack) {
  TokenService svc;
  svc.Answer(200, R"({"access_token":"AT"})");
  auto cfg = sdk::auth::iam::DefaultConfig(svc.URL());
  // With the token endpoint cleared, the client has to build the address from IAMEndpoint; the
  // path checked below is the same as with the default configuration.
  cfg.TokenEndpoint.clear();
  cfg.UAAClientSecret = "s3";
  sdk::auth::iam::Client client(cfg, RestClient());
  auto req = sdk::auth::iam::RefreshTokenRequest("r");
  // Asking for "uaa" as well is what brings the UAA client id and secret into the form; the
  // refresh test above asks for cloud_iam alone and sends neither. The comma between the two types
  // is escaped as %2C.
  req.SetResponseType({"cloud_iam", "uaa"});
  ASSERT_TRUE(client.GetToken(req));
  auto seen = svc.Last();
  EXPECT_EQ(seen.path, "/identity/token");
  EXPECT_EQ(seen.body,
            "grant_type=refresh_token&refresh_token=r&response_type=cloud_iam%2Cuaa"
            "&uaa_client_id=cf&uaa_client_secret=s3");
}

// One client goes through all the cases while the service changes its answer, so an error answer
// must not hinder the next request.
TEST(IAM, ErrorMapping) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    std::string wantKind;
    std::string wantMessage;
  };
  // An error document is mapped by its errorCode, not by its HTTP status: three cases with status
  // 400 end in two different kinds. A code without a mapping of its own becomes a server error.
  // Without JSON, or without an errorCode, the general ErrorResponse with the untouched body
  // remains. For an invalid token, errorDetails goes into the message if it isn't empty, else
  // errorMessage: "details" wins over "m".
  const Case cases[] = {
      {"invalid token, empty details", 400,
       R"({"errorCode":"HVNIM0407E","errorMessage":"Provided refresh token is expired","errorDetails":""})",
       "application/json", std::string(sdk::auth::kInvalidTokenErrorKind),
       "Invalid token: Provided refresh token is expired"},
      {"invalid token, details win", 400,
       R"({"errorCode":"HVNIM0407E","errorMessage":"m","errorDetails":"details"})", "application/json",
       std::string(sdk::auth::kInvalidTokenErrorKind), "Invalid token: details"},
      {"external authentication", 400,
       R"({"errorCode":"HVNIM0400E","errorMessage":"x","requirements":{"code":"SCIM123","error":"need MFA"}})",
       "application/json", std::string(sdk::auth::kExternalAuthenticationErrorKind),
       "External authentication failed. Error code: SCIM123, message: need MFA"},
      {"other code", 503, R"({"errorCode":"HVNIM0999E","errorMessage":"down"})", "application/json",
       std::string(sdk::auth::kServerErrorKind),
       "Remote server error. Status code: 503, error code: HVNIM0999E, message: down"},
      {"not JSON", 500, "<html>oops</html>", "text/html", std::string(sdk::rest::kErrorResponseKind),
       "Error response from server. Status code: 500; message: <html>oops</html>"},
      {"empty code", 401, R"({"errorMessage":"no code"})", "application/json",
       std::string(sdk::rest::kErrorResponseKind),
       R"(Error response from server. Status code: 401; message: {"errorMessage":"no code"})"},
  };
  TokenService svc;
  sdk::auth::iam::Client client(sdk::auth::iam::DefaultConfig(svc.URL()), RestClient());
  for (const auto& c : cases) {
    svc.Answer(c.status, c.body, c.contentType);
    auto token = client.GetToken(sdk::auth::iam::RefreshTokenRequest("r"));
    // ASSERT leaves the whole test, so the remaining cases don't run after a request that wrongly
    // succeeds.
    ASSERT_FALSE(token) << c.name;
    EXPECT_EQ(token.error().kind, c.wantKind) << c.name;
    EXPECT_EQ(token.error().message, c.wantMessage) << c.name;
  }

  svc.Answer(503, R"({"errorCode":"HVNIM0999E","errorMessage":"down"})");
  auto server = client.GetToken(sdk::auth::iam::RefreshTokenRequest("r"));
  ASSERT_FALSE(server);
  // The typed view gives the status and code as separate fields, so callers needn't parse the
  // message. Asking the same error for a different type gives null, which is how callers tell the
  // kinds apart.
  const auto* se = sdk::auth::AsServerError(server.error());
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->StatusCode, 503);
  EXPECT_EQ(se->ErrorCode, "HVNIM0999E");
  EXPECT_EQ(sdk::auth::AsInvalidTokenError(server.error()), nullptr);
}

TEST(IAM, AnswerDecodingFailures) {
  TokenService svc;
  sdk::auth::iam::Client client(sdk::auth::iam::DefaultConfig(svc.URL()), RestClient());
  // The status is 200, so the failure comes from decoding alone: the expiration must be a JSON
  // integer. It arrives as an error result, not as an exception.
  svc.Answer(200, R"({"access_token":"AT","expiration":"tomorrow"})");
  auto bad = client.GetToken(sdk::auth::iam::RefreshTokenRequest("r"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("integer"), std::string::npos) << bad.error().message;

  // A fraction is refused rather than cut down to 1.
  svc.Answer(200, R"({"expiration":1.5})");
  EXPECT_FALSE(client.GetToken(sdk::auth::iam::RefreshTokenRequest("r")));

  // An empty body has an error of its own, which callers can tell from malformed content with
  // IsEmptyResponseBody.
  svc.Answer(200, "");
  auto empty = client.GetToken(sdk::auth::iam::RefreshTokenRequest("r"));
  ASSERT_FALSE(empty);
  EXPECT_TRUE(sdk::rest::IsEmptyResponseBody(empty.error()));
}

TEST(IAM, TransportFailurePassesUnchanged) {
  testsupport::SilentServer silent;
  // The limit is one second here instead of the usual five, because the test has to wait for it to
  // run out.
  sdk::auth::iam::Client client(sdk::auth::iam::DefaultConfig(silent.URL()),
                                std::make_shared<sdk::rest::Client>(sdk::rest::NewTransport(1s)));
  auto token = client.GetToken(sdk::auth::iam::RefreshTokenRequest("r"));
  ASSERT_FALSE(token);
  // The kind is still the one the REST layer gave; there is no error document to map when no
  // answer came.
  EXPECT_TRUE(token.error().Is(std::string(sdk::rest::kTimeoutErrorKind))) << token.error().message;
}

TEST(IAM, EndpointAndPhoneFactor) {
  TokenService svc;
  sdk::auth::iam::Client client(sdk::auth::iam::DefaultConfig(svc.URL()), RestClient());
  svc.Answer(200, R"({"authorization_endpoint":"A","token_endpoint":"T","passcode_endpoint":"P"})");
  // GetEndpoint reads the addresses from the discovery document with a GET and returns them under
  // its own field names, such as token_endpoint in TokenURL.
  auto ep = client.GetEndpoint();
  ASSERT_TRUE(ep) << ep.error().message;
  EXPECT_EQ(svc.Last().method, "GET");
  EXPECT_EQ(ep->AuthURL, "A");
  EXPECT_EQ(ep->TokenURL, "T");
  EXPECT_EQ(ep->PasscodeURL, "P");

  svc.Answer(200, R"({"authenticationToken":"xyz"})");
  // The request is a bare one without a response type, so the cloud_iam in the body checked below
  // is added by the client.
  auto ims = client.InitiateIMSPhoneFactor(sdk::auth::NewTokenRequest("password"));
  ASSERT_TRUE(ims) << ims.error().message;
  EXPECT_EQ(*ims, "xyz");
  EXPECT_EQ(svc.Last().path, "/identity/initiate_ims_2fa");
  EXPECT_EQ(svc.Last().body, "grant_type=password&response_type=cloud_iam");
}

TEST(UAA, RefreshSendsEmptyScopeAndDefaultClientCredentials) {
  TokenService svc;
  svc.Answer(200, R"({"access_token":"U","refresh_token":"R","token_type":"bearer","expires_in":599,"scope":"s"})");
  sdk::auth::uaa::Client client(sdk::auth::uaa::DefaultConfig(svc.URL()), RestClient());
  // The scope is sent even though it is empty, as the trailing "scope=" in the body shows.
  auto token = client.GetToken(sdk::auth::uaa::RefreshTokenRequest("rt"));
  ASSERT_TRUE(token) << token.error().message;
  auto seen = svc.Last();
  EXPECT_EQ(seen.path, "/oauth/token");
  EXPECT_EQ(seen.body, "grant_type=refresh_token&refresh_token=rt&response_type=uaa&scope=");
  EXPECT_EQ(seen.Header("Authorization"), "Basic Y2Y6");  // "cf:"
  EXPECT_EQ(token->AccessToken, "U");
  // Expiry holds expires_in as received, 599, and is not turned into a point in time. The IAM
  // token differs: its Expiry comes from the absolute "expiration".
  EXPECT_EQ(token->Expiry, 599);

  // The service still gives the token answer set at the top, which is enough for this call and the
  // next one to succeed; only the requests they send are of interest.
  ASSERT_TRUE(client.ConnectToIAM("iam-tok"));
  EXPECT_EQ(svc.Last().body, "grant_type=iam_token&iam_token=iam-tok&response_type=uaa&scope=");

  // The token is passed on as the whole Authorization value, so the caller supplies the "bearer"
  // prefix, and it takes the place of the Basic credentials.
  ASSERT_TRUE(client.DisconnectIAM("bearer abc"));
  EXPECT_EQ(svc.Last().path, "/oauth/token/disconnect");
  EXPECT_EQ(svc.Last().Header("Authorization"), "bearer abc");
}

TEST(UAA, ErrorMapping) {
  // Here the "error" field chooses the kind. "invalid-token" is spelled with a hyphen and
  // "invalid_grant" with an underscore; "boom" has no kind of its own and becomes a server error.
  const std::tuple<int, std::string, std::string, std::string> cases[] = {
      {401, R"({"error":"invalid-token","error_description":"expired"})",
       std::string(sdk::auth::kInvalidTokenErrorKind), "Invalid token: expired"},
      {400, R"({"error":"invalid_grant","error_description":"bad refresh"})",
       std::string(sdk::auth::kInvalidGrantTypeErrorKind), "Invalid grant type: bad refresh"},
      {500, R"({"error":"boom","error_description":"d"})", std::string(sdk::auth::kServerErrorKind),
       "Remote server error. Status code: 500, error code: boom, message: d"},
      {502, "bad gateway", std::string(sdk::rest::kErrorResponseKind),
       "Error response from server. Status code: 502; message: bad gateway"},
  };
  TokenService svc;
  sdk::auth::uaa::Client client(sdk::auth::uaa::DefaultConfig(svc.URL()), RestClient());
  for (const auto& [status, body, kind, message] : cases) {
    // The content type is left at JSON for every case, so "bad gateway" is recognised as no error
    // document by its text and not by its header.
    svc.Answer(status, body);
    auto token = client.GetToken(sdk::auth::uaa::RefreshTokenRequest("rt"));
    ASSERT_FALSE(token) << body;
    EXPECT_EQ(token.error().kind, kind) << body;
    EXPECT_EQ(token.error().message, message) << body;
  }
}

TEST(UnixTime, JSONForm) {
  sdk::auth::UnixTime t;
  // The JSON form is a bare integer in both directions. A string of digits and a fraction both
  // throw, which is what makes the IAM client refuse an expiration such as "tomorrow".
  nlohmann::json(1600000000).get_to(t);
  EXPECT_EQ(t.Seconds(), 1600000000);
  EXPECT_EQ(nlohmann::json(t).dump(), "1600000000");
  EXPECT_THROW(nlohmann::json("1600000000").get_to(t), nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json(1.5).get_to(t), nlohmann::json::exception);
}

}  // namespace
