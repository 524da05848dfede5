/*
 * Reads the time claims of a JWT on the client and renews the access token when they rule it out.
 * parseJWTToken decodes the header and payload through DecodeObject and yields the claims that
 * both predicates judge. refreshIAMTokenIfNeeded checks the session's current token this way and
 * goes on to refreshIAMToken only when the claims fail; the new token then lands in AccessToken.
 */
#include "plugin/api/token_check.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/api/endpoint.h"
#include "sdk/trace/trace.h"

namespace kt::api {

namespace {

// base64url with or without "=" padding; none on any other character.
std::optional<std::string> DecodeBase64URL(std::string_view in) {
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  // A character carries 6 bits, so a single one left over after groups of four cannot fill a byte.
  if (in.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(in.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '-') v = 62;
    else if (ch == '_') v = 63;
    else return std::nullopt;
    // A byte comes out as soon as 8 bits are there: "TWE" reads as 19, 22, 4, so bits goes 6, 12
    // (gives 'M', 4 left), 10 (gives 'a', 2 left), and the last 2 bits are dropped. Used bits may
    // stay in acc, since the mask picks out one byte.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::optional<nlohmann::json> DecodeObject(std::string_view part) {
  auto raw = DecodeBase64URL(part);
  if (!raw) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so leaves
  // the same way as an array or a number.
  nlohmann::json j = nlohmann::json::parse(*raw, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  return j;
}

int64_t Claim(const nlohmann::json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end()) return 0;
  // A value beyond the signed range, a fraction or a text reads as absent.
  if (it->is_number_unsigned()) {
    // The parser stores non-negative integers as unsigned, and is_number_integer holds for those
    // too, so this range check must come before the signed branch.
    const auto u = it->get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return 0;
}

}  // namespace

sdk::Result<TimeClaims> parseJWTToken(std::string_view token) {
  if (token.size() > 6) {
    if (token.starts_with("bearer ")) {
      token.remove_prefix(7);
    } else if (token.starts_with("Bearer ")) {
      token.remove_prefix(7);
    }
  }
  // Empty parts count: "a..c" has three, an empty token one. The third part is counted but not
  // decoded.
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return sdk::Fail("cannot parse token", kTokenUnparsableKind);
  if (!DecodeObject(parts[0])) return sdk::Fail("token malformed", kTokenMalformedKind);
  TimeClaims claims;
  if (auto payload = DecodeObject(parts[1])) {
    claims.ExpiresAt = Claim(*payload, "exp");
    claims.IssuedAt = Claim(*payload, "iat");
    claims.NotBefore = Claim(*payload, "nbf");
  }
  return claims;
}

bool tokenExpiresWithin(std::string_view token, int64_t at, int64_t seconds) {
  auto claims = parseJWTToken(token);
  return claims && claims->ExpiresAt != 0 && claims->ExpiresAt - at <= seconds;
}

bool tokenInvalidAt(const TimeClaims& c, int64_t now) {
  // The comparisons are strict: at now 1000 an expiry of 1000 still passes and 999 does not. A
  // claim of 0 is skipped.
  return (c.ExpiresAt != 0 && c.ExpiresAt < now) || (c.IssuedAt != 0 && c.IssuedAt > now) ||
         (c.NotBefore != 0 && c.NotBefore > now);
}

sdk::Status Endpoint::refreshIAMTokenIfNeeded() {
  sdk::trace::Tracef("Validating IAM token locally");
  auto claims = parseJWTToken(Session.CurrentToken());
  // A token that cannot be decoded counts as success here and starts no refresh.
  if (!claims) return {};
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (!tokenInvalidAt(*claims, now)) return {};
  return refreshIAMToken();
}

sdk::Status Endpoint::refreshIAMToken() {
  sdk::trace::Tracef("The IAM token is expired, attempting to refresh");
  auto fresh = Session.RefreshTokens();
  if (!fresh) {
    sdk::trace::Tracef("Failed to refresh IAM token");
    if (sdk::trace::Logger().Enabled()) sdk::trace::Tracef("{}", sdk::trace::Sanitize(fresh.error().message));
    // The cause goes to the trace only; the caller gets the fixed text.
    return sdk::Fail(kTokenExpiredMessage, "api.TokenExpired");
  }
  sdk::trace::Tracef("Updated IAM token successfully.");
  AccessToken = *fresh;
  sdk::trace::Tracef("Sleeping for a moment to allow token issue time to become valid");
  const std::chrono::milliseconds pause{1000};
  if (Sleep) {
    Sleep(pause);
  } else {
    std::this_thread::sleep_for(pause);
  }
  return {};
}

}  // namespace kt::api
