// Local check of the access token's time claims (no signature check: it only
// decides whether a refresh is due).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/common/error.h"

namespace kt::api {

// Seconds since 1970-01-01 UTC; 0 when the claim is absent or unreadable.
struct TimeClaims {
  int64_t ExpiresAt = 0;  // "exp"
  int64_t IssuedAt = 0;   // "iat"
  int64_t NotBefore = 0;  // "nbf"
};

// Error kinds of parseJWTToken.
inline constexpr const char* kTokenMalformedKind = "api.TokenMalformed";
inline constexpr const char* kTokenUnparsableKind = "api.TokenUnparsable";

// Decodes "Bearer <jwt>" (or "bearer <jwt>"): "cannot parse token" unless the
// token has three dot-separated parts, "token malformed" when its header is
// not a base64url-encoded JSON object. An undecodable payload gives zeros.
sdk::Result<TimeClaims> parseJWTToken(std::string_view token);

// Whether the claims make the token unusable at `now` (no safety margin).
bool tokenInvalidAt(const TimeClaims& claims, int64_t now);

// Whether the token carries an expiry at most `seconds` after `at` (or
// before it); false for a token without one or one that cannot be decoded.
bool tokenExpiresWithin(std::string_view token, int64_t at, int64_t seconds);

// The largest token-service answer taken in.
inline constexpr std::size_t kTokenAnswerLimit = std::size_t{1} << 20;

// The fixed text of a failed refresh.
inline constexpr const char* kTokenExpiredMessage =
    "Login token is expired. Please update tokens using 'zoltcloud login' and try again";

}  // namespace kt::api
