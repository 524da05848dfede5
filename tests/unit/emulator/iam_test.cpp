// Token issuance at /identity/token and the bearer check of service paths.
#include "emulator_fixture.h"

namespace emutest {
namespace {

// Decodes the payload of a token without checking its signature, so it shows what a token says and
// not whether it is valid; the tests prove validity by calling a service path. They use a plain
// client instead of a Session because they choose credentials and headers themselves. Tokens come
// from the token endpoint and are then sent as bearer headers. Refusals are recognised by
// errorCode at that endpoint and by the code of the first error on service paths.
JSON Claims(const std::string& jwt) {
  std::string part = jwt.substr(jwt.find('.') + 1);
  part = part.substr(0, part.find('.'));
  // Tokens use the URL-safe alphabet without padding, while EVP_DecodeBlock expects the standard
  // one in groups of four characters.
  for (char& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (part.size() % 4) part.push_back('=');
  std::string out(part.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
  // The count includes padding as zero bytes: 8 characters ending in two '=' decode to 6 bytes, of
  // which 4 are real. The loop below drops the zeros, which is harmless because JSON text does not
  // end in a NUL.
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return JSON::parse(out);
}

TEST(EmulatorIAM, APIKeyGrantIssuesSignedTokensWithTimeAndAccountClaims) {
  Emulator emu({"--token-lifetime", "120"});
  auto c = emu.Client();
  Answer a = Login(*c);
  ASSERT_EQ(a.status, 200) << a.raw;
  EXPECT_EQ(a.body["token_type"], "Bearer");
  EXPECT_EQ(a.body["expires_in"], 120);
  JSON claims = Claims(a.body["access_token"]);
  // The difference of the two claims is independent of the clock and must equal the lifetime given
  // on the command line.
  EXPECT_EQ(claims["exp"].get<int64_t>() - claims["iat"].get<int64_t>(), 120);
  // expires_in is a duration, whereas expiration is a point in time, the same as the exp claim.
  EXPECT_EQ(claims["exp"], a.body["expiration"]);
  EXPECT_EQ(claims["account"]["bss"], "a1f5d0c2e3b4496887a6c5d4e3f2a1b0");
  EXPECT_FALSE(a.body["refresh_token"].get<std::string>().empty());

  // The second built-in key belongs to another account.
  Answer other = Login(*c, kOtherAPIKey);
  ASSERT_EQ(other.status, 200);
  EXPECT_NE(Claims(other.body["access_token"])["account"]["bss"], claims["account"]["bss"]);
}

// A refreshed token must keep the account of the first login and be accepted by the service. The
// two kinds of token are then swapped, and each must be refused in the other's place.
TEST(EmulatorIAM, RefreshGrantGivesNewWorkingTokens) {
  Emulator emu;
  auto c = emu.Client();
  Answer first = Login(*c);
  httplib::Headers basic = {{"Authorization", "Basic " + Base64("hv:hv")}};
  // Posted directly, since Login only sends the API key grant.
  Answer refreshed = ToAnswer(c->Post("/identity/token", basic,
                                      httplib::Params{{"grant_type", "refresh_token"},
                                                      {"refresh_token", first.body["refresh_token"]},
                                                      {"response_type", "cloud_iam"}}));
  ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
  EXPECT_EQ(Claims(refreshed.body["access_token"])["account"]["bss"],
            Claims(first.body["access_token"])["account"]["bss"]);
  httplib::Headers bearer = {{"Authorization", "Bearer " + refreshed.body["access_token"].get<std::string>()}};
  EXPECT_EQ(ToAnswer(c->Get("/api/v1-beta/catalogs", bearer)).status, 200);

  // An access token is no refresh token, and a refresh token is no access token.
  Answer wrong = ToAnswer(c->Post("/identity/token", basic,
                                  httplib::Params{{"grant_type", "refresh_token"},
                                                  {"refresh_token", first.body["access_token"]}}));
  EXPECT_EQ(wrong.status, 400);
  // The same code as for a garbage refresh token in the next test: a validly issued token of the
  // wrong kind is treated no better.
  EXPECT_EQ(wrong.body["errorCode"], "HVNIM0407E");
  httplib::Headers refreshAsBearer = {{"Authorization", "Bearer " + first.body["refresh_token"].get<std::string>()}};
  EXPECT_EQ(ToAnswer(c->Get("/api/v1-beta/catalogs", refreshAsBearer)).status, 401);
}

TEST(EmulatorIAM, TokenRequestsThatAreRefused) {
  Emulator emu;
  auto c = emu.Client();
  httplib::Headers basic = {{"Authorization", "Basic " + Base64("hv:hv")}};
  struct Case {
    const char* name;
    httplib::Headers headers;
    httplib::Params form;
    int status;
    const char* code;
  };
  // Each row spoils one part of the request and keeps the others usable, so the code tells which
  // check refused it. Bad or absent client credentials give 401; with good ones, a faulty grant
  // gives 400.
  const Case cases[] = {
      {"wrong client secret", {{"Authorization", "Basic " + Base64("hv:nope")}},
       {{"grant_type", "urn:zolt:params:oauth:grant-type:apikey"}, {"apikey", kAPIKey}}, 401, "HVNIM0308E"},
      {"no client credentials", {}, {{"grant_type", "urn:zolt:params:oauth:grant-type:apikey"}, {"apikey", kAPIKey}},
       401, "HVNIM0308E"},
      {"unknown API key", basic, {{"grant_type", "urn:zolt:params:oauth:grant-type:apikey"}, {"apikey", "nope"}}, 400,
       "HVNIM0415E"},
      {"missing API key", basic, {{"grant_type", "urn:zolt:params:oauth:grant-type:apikey"}}, 400, "HVNIM0109E"},
      {"garbage refresh token", basic, {{"grant_type", "refresh_token"}, {"refresh_token", "a.b.c"}}, 400,
       "HVNIM0407E"},
      {"unsupported grant", basic, {{"grant_type", "password"}}, 400, "HVNIM0103E"},
  };
  for (const auto& k : cases) {
    Answer a = ToAnswer(c->Post("/identity/token", k.headers, k.form));
    EXPECT_EQ(a.status, k.status) << k.name;
    // The empty default makes a missing errorCode fail the comparison under the row's name.
    EXPECT_EQ(a.body.value("errorCode", ""), k.code) << k.name;
    EXPECT_FALSE(a.body.value("errorMessage", "").empty()) << k.name;
  }
}

TEST(EmulatorIAM, ServicePathsRefuseMissingMalformedForgedAndExpiredTokens) {
  // The short lifetime makes expiry testable but also fixes the order: the refused cases and the
  // first good request have to run before the token expires, so nothing slow belongs between the
  // login and that request.
  Emulator emu({"--token-lifetime", "1"});
  auto c = emu.Client();
  std::string token = Login(*c).body["access_token"];
  // Same header and payload with a signature from another key.
  std::string forged = token.substr(0, token.rfind('.') + 1) + "c2lnbmF0dXJlLW9mLWFub3RoZXIta2V5";
  // A payload changed after signing.
  std::string payload = token.substr(token.find('.') + 1);
  // Cuts the middle part out between the two dots.
  payload = payload.substr(0, payload.find('.'));
  std::string tampered = token;
  // Only the last two characters of the payload change, for example "abcdef" to "abcdxy". Length,
  // header and signature stay as issued, so the signature no longer fits the content.
  tampered.replace(token.find('.') + 1, payload.size(), payload.substr(0, payload.size() - 2) + "xy");
  struct Case {
    const char* name;
    httplib::Headers headers;
    const char* code;
  };
  const Case cases[] = {
      {"missing", {}, "missing_token"},
      {"not bearer", {{"Authorization", "Basic " + Base64("hv:hv")}}, "invalid_token"},
      {"two parts", {{"Authorization", "Bearer abc.def"}}, "invalid_token"},
      {"forged signature", {{"Authorization", "Bearer " + forged}}, "invalid_token"},
      {"tampered payload", {{"Authorization", "Bearer " + tampered}}, "invalid_token"},
  };
  for (const auto& k : cases) {
    // Five cases on three paths make 15 requests, showing that the different API prefixes share
    // the same bearer check.
    for (const char* path : {"/api/v1-beta/catalogs", "/api/v1/?q=db", "/ui/v1/landing/context"}) {
      Answer a = ToAnswer(c->Get(path, k.headers));
      EXPECT_EQ(a.status, 401) << k.name << " " << path;
      EXPECT_EQ(a.body["errors"][0]["code"], k.code) << k.name << " " << path;
    }
  }
  // Written in lower case here, unlike the other headers, so the scheme name must be accepted in
  // either case.
  httplib::Headers good = {{"Authorization", "bearer " + token}};
  EXPECT_EQ(ToAnswer(c->Get("/api/v1-beta/catalogs", good)).status, 200);
  // A one-second token is refused once its expiry second has passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // The very header that was accepted above is sent again, so only the passing of time can explain
  // the refusal, and it has a code of its own, apart from invalid_token.
  Answer expired = ToAnswer(c->Get("/api/v1-beta/catalogs", good));
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["errors"][0]["code"], "expired_token");
}

}  // namespace
}  // namespace emutest
