// Claims decoded from access tokens, and the number form of written files.
#include <charconv>
#include <cmath>
#include <limits>

#include "config_test_util.h"
#include "sdk/config/json_writer.h"
#include "sdk/config/token_info.h"

namespace {

using cfgtest::MakeToken;
using sdk::config::NewIAMTokenInfo;
using sdk::config::NewUAATokenInfo;

TEST(TokenInfo, DecodesTheIAMPayload) {
  // The "unknown" claim is there to show that claims without a member are ignored and do not spoil
  // the rest.
  const std::string token = MakeToken(
      R"({"iam_id":"IBMid-1","id":"i","realmid":"r","identifier":"idf","given_name":"Ada","family_name":"L",
          "name":"Ada L","email":"ada@x.y","account":{"bss":"acc","ims":"123","valid":true},"sub":"s",
          "sub_type":"User","iss":"https://iam","grant_type":"password","scope":"ibm openid","exp":1700000000,
          "unknown":[1,2]})");
  // A bare token and one with the "Bearer " prefix must give the same record.
  for (const std::string& t : {token, "Bearer " + token}) {
    auto info = NewIAMTokenInfo(t);
    EXPECT_EQ(info.IAMID, "IBMid-1");
    EXPECT_EQ(info.Firstname, "Ada");
    EXPECT_EQ(info.Lastname, "L");
    EXPECT_EQ(info.Fullname, "Ada L");
    EXPECT_EQ(info.UserEmail, "ada@x.y");
    EXPECT_EQ(info.Accounts.AccountID, "acc");
    EXPECT_EQ(info.Accounts.IMSAccountID, "123");
    EXPECT_TRUE(info.Accounts.Valid);
    EXPECT_EQ(info.SubjectType, "User");
    EXPECT_EQ(info.Issuer, "https://iam");
    // "exp" is taken as whole seconds since the epoch.
    EXPECT_EQ(info.Expiry.time_since_epoch().count(), 1700000000);
  }
  auto uaa = NewUAATokenInfo(MakeToken(R"({"user_name":"n","email":"e@x","user_id":"g","exp":5})"));
  EXPECT_EQ(uaa.Username, "n");
  EXPECT_EQ(uaa.Email, "e@x");
  EXPECT_EQ(uaa.UserGUID, "g");
  EXPECT_EQ(uaa.Expiry.time_since_epoch().count(), 5);
}

TEST(TokenInfo, PaddingIsRestoredForEveryPayloadLength) {
  // Payload lengths 0, 1 and 2 modulo 3 give encodings needing no, two and one "=".
  for (const std::string email : {"a@b.c", "ab@b.c", "abc@b.c"}) {
    auto info = NewIAMTokenInfo(MakeToken(R"({"email":")" + email + "\"}"));
    EXPECT_EQ(info.UserEmail, email);
  }
}

TEST(TokenInfo, UndecodableTokensGiveTheEmptyRecord) {
  // This payload's standard encoding holds "+" or "/", so its URL-safe form differs.
  const std::string good = MakeToken(R"({"email":"~~~>>>"})");
  // This guards the test itself: without a "+" or "/" in the payload, the URL-safe case below
  // would equal the good token and prove nothing.
  ASSERT_NE(good.find_first_of("+/", good.find('.') + 1), std::string::npos);
  ASSERT_EQ(NewIAMTokenInfo(good).UserEmail, "~~~>>>");
  std::string urlSafe = good;
  // Only the payload between the two dots is converted; the other pieces stay as they were.
  for (std::size_t i = good.find('.'); i < good.rfind('.'); ++i) {
    if (urlSafe[i] == '+') urlSafe[i] = '-';
    if (urlSafe[i] == '/') urlSafe[i] = '_';
  }

  const struct {
    const char* name;
    std::string token;
    bool uaaToo = true;  // also undecodable as a UAA token
  } cases[] = {
      {"empty", ""},
      {"two pieces", good.substr(0, good.rfind('.'))},
      {"url-safe alphabet", urlSafe},
      {"payload not base64", "a.!!!!.c"},
      {"payload length 1 mod 4", "a.eyJhY.c"},
      {"payload not json", "a." + MakeToken("not json").substr(MakeToken("not json").find('.') + 1)},
      {"payload an array", MakeToken(R"([1,2])")},
      {"exp not an integer", MakeToken(R"({"email":"a@b","exp":1.5})")},
      {"email not a text", MakeToken(R"({"email":7})")},
      {"account not an object", MakeToken(R"({"email":"a@b","account":"x"})"), false},
  };
  // One bad claim empties the whole record: with "exp" at 1.5 even the valid email is dropped. A
  // UAA token has no use for "account", so that case is checked for IAM alone. The five characters
  // of "eyJhY" are 1 modulo 4, a length base64 cannot produce.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = NewIAMTokenInfo(c.token);
    EXPECT_EQ(info.UserEmail, "");
    EXPECT_EQ(info.IAMID, "");
    EXPECT_EQ(info.Expiry.time_since_epoch().count(), 0);
    if (c.uaaToo) {
      EXPECT_EQ(NewUAATokenInfo(c.token).Email, "");
    }
  }
}

TEST(JSONNumbers, IntegralValuesWithoutFractionOthersShortest) {
  // Whole numbers are written without a fraction or exponent, even 1e21, which is beyond a 64-bit
  // integer. JSON has no form for NaN or infinity, so both become null.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {86400000000000.0, "86400000000000"},
      {8.64e13, "86400000000000"},
      {0, "0"},
      {-3, "-3"},
      {1e21, "1000000000000000000000"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(sdk::config::FormatNumber(c.value), c.text) << c.value;
  // Non-integral values read back exactly.
  for (double v : {1e-7, 123.456, 5e-324, 6.02214076e-23}) {
    std::string text = sdk::config::FormatNumber(v);
    double back = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    // The end pointer matters too, since from_chars stops without an error at the first character
    // it cannot use.
    EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
    EXPECT_EQ(back, v) << text;
  }
}

}  // namespace
