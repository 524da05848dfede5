/*
 * Issues and checks JWTs signed with one shared secret. Issue builds an access and a refresh claim
 * set and passes both through Sign; Verify splits a token, computes the HMAC again over the
 * received text and only then looks at the claims. The methods are const and the secret is fixed
 * at construction, so a token verifies only with an issuer holding the same secret.
 */
#include "tools/emulator/tokens.h"

#include <openssl/crypto.h>

#include <vector>

namespace emu {

// The switch has no default, so compilers can warn when a new enumerator lacks a text; the last
// return covers values outside the enum.
std::string_view Describe(TokenFailure f) {
  switch (f) {
    case TokenFailure::Malformed: return "The bearer token is malformed";
    case TokenFailure::BadSignature: return "The bearer token signature is not valid";
    case TokenFailure::Expired: return "The bearer token has expired";
    case TokenFailure::WrongUse: return "The bearer token is not an access token";
  }
  return "The bearer token is not valid";
}

// A new secret is 64 hexadecimal characters from 32 random bytes. The text itself is the HMAC key
// and is not decoded, so passing Secret() back in gives the same key.
TokenIssuer::TokenIssuer(int64_t accessLifetime, int64_t refreshLifetime, std::string issuer, std::string secret)
    : secret_(secret.empty() ? RandomHex(32) : std::move(secret)),
      accessLifetime_(accessLifetime),
      refreshLifetime_(refreshLifetime),
      issuer_(std::move(issuer)) {}

// The signature covers the encoded text, not the JSON, so Verify need not reproduce the same
// serialisation.
std::string TokenIssuer::Sign(const JSON& claims) const {
  JSON header = {{"alg", "HS256"}, {"typ", "JWT"}};
  std::string input = Base64URLEncode(header.dump()) + "." + Base64URLEncode(claims.dump());
  return input + "." + Base64URLEncode(HmacSha256(secret_, input));
}

TokenIssuer::Pair TokenIssuer::Issue(const Identity& who, std::string_view grantType) const {
  // One clock reading serves both tokens, so the times agree: at 1000 with a lifetime of 3600,
  // "exp" and `expiration` are both 4600.
  int64_t now = NowUnix();
  std::string userID = "zolt-" + who.account.substr(0, 8) + "-user";
  JSON claims = {
      {"iam_id", userID},
      {"id", userID},
      {"realmid", "zolt"},
      {"identifier", who.email},
      {"given_name", "Emulated"},
      {"family_name", "User"},
      {"name", "Emulated User"},
      {"email", who.email},
      {"sub", who.email},
      {"sub_type", "User"},
      {"account", {{"bss", who.account}, {"ims", "1000001"}, {"valid", true}}},
      {"iss", issuer_},
      {"grant_type", std::string(grantType)},
      {"scope", "zolt openid"},
      {"jti", NewUUID()},
      {"iat", now},
      {"exp", now + accessLifetime_},
      {"token_use", "access"},
  };
  Pair p;
  p.access = Sign(claims);
  p.expiration = now + accessLifetime_;
  p.lifetime = accessLifetime_;
  // Signed with the same secret as the access token; "token_use" is what lets Verify tell the two
  // apart.
  JSON refresh = {
      {"sub", who.email},
      {"email", who.email},
      {"account", {{"bss", who.account}}},
      {"iss", issuer_},
      {"jti", NewUUID()},
      {"iat", now},
      {"exp", now + refreshLifetime_},
      {"token_use", "refresh"},
  };
  p.refresh = Sign(refresh);
  return p;
}

std::expected<JSON, TokenFailure> TokenIssuer::Verify(std::string_view token, std::string_view use) const {
  // Empty parts are kept: "a..c" gives three parts, "a.b" two, and only a count of three goes on.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return std::unexpected(TokenFailure::Malformed);
  auto header = Base64URLDecode(parts[0]);
  auto payload = Base64URLDecode(parts[1]);
  auto signature = Base64URLDecode(parts[2]);
  if (!header || !payload || !signature) return std::unexpected(TokenFailure::Malformed);
  auto headerJSON = kt::models::ParseJSON(*header);
  auto claims = kt::models::ParseJSON(*payload);
  if (!headerJSON || !claims || !headerJSON->is_object() || !claims->is_object()) {
    return std::unexpected(TokenFailure::Malformed);
  }
  // The algorithm is fixed here, not chosen by the token, so a header naming "none" is refused.
  auto alg = headerJSON->find("alg");
  if (alg == headerJSON->end() || *alg != "HS256") return std::unexpected(TokenFailure::BadSignature);
  // The signed text is the token up to its second dot: parts of 20 and 50 characters give the
  // first 71.
  std::string expected = HmacSha256(secret_, token.substr(0, parts[0].size() + 1 + parts[1].size()));
  // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both sides;
  // its time does not depend on where they differ.
  if (signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::unexpected(TokenFailure::BadSignature);
  }
  auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number_integer()) return std::unexpected(TokenFailure::Malformed);
  // A token still passes in the very second of its "exp": 1000 is accepted at 1000 and refused at
  // 1001.
  if (exp->get<int64_t>() < NowUnix()) return std::unexpected(TokenFailure::Expired);
  // Checked last, so an expired token of the wrong use is reported as Expired.
  auto tokenUse = claims->find("token_use");
  if (tokenUse == claims->end() || *tokenUse != use) return std::unexpected(TokenFailure::WrongUse);
  return std::move(*claims);
}

}  // namespace emu
