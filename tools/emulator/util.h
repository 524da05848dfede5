// Small helpers shared by the emulator: error values of the service answers,
// random identifiers, the clock, UTF-8 checks and encodings.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "plugin/models/json.h"
#include "plugin/models/time.h"

namespace emu {

using kt::models::JSON;

// A refused request: the HTTP status, a short machine code and a message.
struct ApiError {
  int status = 500;
  std::string code;
  std::string message;
};

template <class T>
using Outcome = std::expected<T, ApiError>;

inline std::unexpected<ApiError> Refuse(int status, std::string code, std::string message) {
  return std::unexpected(ApiError{status, std::move(code), std::move(message)});
}
inline std::unexpected<ApiError> BadRequest(std::string message) {
  return Refuse(400, "bad_request", std::move(message));
}
inline std::unexpected<ApiError> NotFound(std::string message) {
  return Refuse(404, "not_found", std::move(message));
}
inline std::unexpected<ApiError> Forbidden(std::string message) {
  return Refuse(403, "forbidden", std::move(message));
}
inline std::unexpected<ApiError> Conflict(std::string message) {
  return Refuse(409, "conflict", std::move(message));
}

// `bytes` random bytes as lower-case hexadecimal text.
std::string RandomHex(std::size_t bytes);
// A random identifier in the 8-4-4-4-12 hexadecimal form.
std::string NewUUID();

// Seconds since 1970 UTC.
int64_t NowUnix();
kt::models::Time Now();

bool ValidUTF8(std::string_view text);

std::string Base64URLEncode(std::string_view data);
// Accepts the unpadded URL-safe alphabet; fails on anything else.
std::expected<std::string, std::string> Base64URLDecode(std::string_view text);
// Standard alphabet with padding (HTTP Basic credentials).
std::expected<std::string, std::string> Base64Decode(std::string_view text);

std::string Sha256Hex(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);

std::string ToLower(std::string_view text);
bool ContainsFolded(std::string_view haystack, std::string_view needle);

}  // namespace emu
