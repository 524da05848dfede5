// Decoding of the access token's time claims and the refresh decision.
#include <gtest/gtest.h>

#include "plugin/api/token_check.h"
#include "support.h"

namespace apitest {
namespace {

using kt::api::parseJWTToken;
using kt::api::TimeClaims;
using kt::api::tokenInvalidAt;

// The three values differ and are not in field order, so a claim read into the wrong field fails
// the test. The extra sub claim shows that other claims do not disturb the parse.
TEST(TokenCheck, ParsesTimeClaims) {
  auto c = parseJWTToken(MakeToken({{"exp", 200}, {"iat", 100}, {"nbf", 150}, {"sub", "me"}}));
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->ExpiresAt, 200);
  EXPECT_EQ(c->IssuedAt, 100);
  EXPECT_EQ(c->NotBefore, 150);

  // The scheme word may also be written in lower case. That is not a general case-insensitive
  // match: ParseFailures expects "BEARER" to be refused.
  auto lower = parseJWTToken(MakeToken({{"exp", 7}}, "bearer"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->ExpiresAt, 7);
}

// Two messages split the failures. A wrong number of dot-separated parts gives "cannot parse
// token": header.payload has two, header.payload.s.extra has four, where three are expected. With
// three parts, a wrong scheme word or an unreadable header gives "token malformed".
TEST(TokenCheck, ParseFailures) {
  const std::string header = Base64URL(R"({"alg":"none"})");
  const std::string payload = Base64URL(R"({"exp":1})");
  struct Case {
    std::string token;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"Bearer " + header + "." + payload, "cannot parse token"},
      {"Bearer " + header + "." + payload + ".s.extra", "cannot parse token"},
      {"", "cannot parse token"},
      {"BEARER " + header + "." + payload + ".s", "token malformed"},
      {"Bearer " + Base64URL("[1,2]") + "." + payload + ".s", "token malformed"},
      {"Bearer " + Base64URL("{\"alg\":") + "." + payload + ".s", "token malformed"},
      {"Bearer a*b." + payload + ".s", "token malformed"},
  };
  for (const auto& c : cases) {
    auto r = parseJWTToken(c.token);
    ASSERT_FALSE(r) << c.token;
    EXPECT_EQ(r.error().message, c.want) << c.token;
  }
}

// Unlike a bad header, a bad payload is no error: the claims read as zero.
// InvalidityHasNoSafetyMargin treats zero as an absent claim, so such a token never causes a
// refresh.
TEST(TokenCheck, UnreadablePayloadOrClaimsReadAsZero) {
  const std::string header = Base64URL(R"({"alg":"none"})");
  const std::vector<std::string> payloads = {
      "%%%",                                  // not base64url
      Base64URL("not json"),                  // not JSON
      Base64URL(R"({"exp":"soon"})"),         // a text
      Base64URL(R"({"exp":1.5})"),            // a fraction
      Base64URL(R"({"exp":18446744073709551615})"),  // beyond the signed range
  };
  for (const auto& p : payloads) {
    auto r = parseJWTToken("Bearer " + header + "." + p + ".s");
    ASSERT_TRUE(r) << p;
    EXPECT_EQ(r->ExpiresAt, 0) << p;
    EXPECT_EQ(r->IssuedAt, 0) << p;
  }
  // Padding is accepted.
  auto padded = parseJWTToken("Bearer " + header + "==." + Base64URL(R"({"exp":5})") + "=.s");
  // The count of = signs need not be right: the 9 payload bytes encode to 12 characters and need
  // no padding, yet one sign is appended.
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->ExpiresAt, 5);
}

// The limits are exact to the second. With now at 1000, an expiry of 1000 still holds and 999 does
// not, while a not-before of 1001 is too early.
TEST(TokenCheck, InvalidityHasNoSafetyMargin) {
  const int64_t now = 1000;
  struct Case {
    TimeClaims claims;
    bool invalid;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, false},          // no claims: never refreshed
      {{1000, 0, 0}, false},       // expires this second: still valid
      {{999, 0, 0}, true},         // expired
      {{0, 1002, 0}, true},        // issued in the future (clock skew)
      {{0, 1000, 0}, false},
      {{0, 0, 1001}, true},        // not yet valid
      {{5000, 10, 10}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokenInvalidAt(c.claims, now), c.invalid)
        << c.claims.ExpiresAt << " " << c.claims.IssuedAt << " " << c.claims.NotBefore;
  }
}

TEST(TokenCheck, RefreshDecisions) {
  struct Case {
    const char* name;
    nlohmann::json payload;
    int refreshes;
  };
  // The times are fixed when the table is built, so the offsets of 100 seconds leave room for the
  // time the cases take to run.
  const std::vector<Case> cases = {
      {"no exp, old iat", {{"iat", 1}}, 0},
      {"valid", {{"exp", NowSeconds() + 100}}, 0},
      {"expired", {{"exp", NowSeconds() - 100}}, 1},
      {"issued two seconds ahead", {{"iat", NowSeconds() + 2}}, 1},
  };
  for (const auto& c : cases) {
    Harness h;
    h.tokens.token = MakeToken(c.payload);
    h.tokens.nextToken = "Bearer fresh";
    auto st = h.ep.refreshIAMTokenIfNeeded();
    ASSERT_TRUE(st) << c.name;
    EXPECT_EQ(h.tokens.refreshes, c.refreshes) << c.name;
    // A refresh comes with exactly one recorded pause, and without a refresh there is none.
    EXPECT_EQ(h.pauses.size(), static_cast<std::size_t>(c.refreshes)) << c.name;
    if (c.refreshes > 0) {
      EXPECT_EQ(h.ep.AccessToken, "Bearer fresh") << c.name;
    }
  }
}

// The caller gets the fixed text in place of the cause "Remote server error". The old access token
// stays in place, and the trace receives one entry about the failure.
TEST(TokenCheck, RefreshFailureGivesTheFixedEnglishText) {
  Harness h;
  ScopedTrace trace;
  h.tokens.token = MakeToken({{"exp", NowSeconds() - 1}});
  h.tokens.refreshError = "Remote server error";
  const std::string before = h.ep.AccessToken;
  auto st = h.ep.refreshIAMTokenIfNeeded();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "Login token is expired. Please update tokens using 'zoltcloud login' and try again");
  EXPECT_EQ(h.ep.AccessToken, before);
  EXPECT_EQ(trace.recorder->Count("Failed to refresh IAM token"), 1);
}

}  // namespace
}  // namespace apitest
