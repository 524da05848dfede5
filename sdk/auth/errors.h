// Error kinds of the token service clients. Each is an sdk::Error whose kind
// names it and whose detail holds the record below; messages are translated.
#pragma once

#include <string>
#include <string_view>

#include "sdk/common/error.h"

namespace sdk::auth {

inline constexpr std::string_view kInvalidTokenErrorKind = "auth.InvalidTokenError";
inline constexpr std::string_view kInvalidGrantTypeErrorKind = "auth.InvalidGrantTypeError";
inline constexpr std::string_view kServerErrorKind = "auth.ServerError";
inline constexpr std::string_view kExternalAuthenticationErrorKind =
    "auth.ExternalAuthenticationError";

struct InvalidTokenError {
  std::string Description;
};
struct InvalidGrantTypeError {
  std::string Description;
};
struct ServerError {
  int StatusCode = 0;
  std::string ErrorCode;
  std::string Description;
};
struct ExternalAuthenticationError {
  std::string ErrorCode;
  std::string ErrorMessage;
};

// "Invalid token: " + description.
Error NewInvalidTokenError(std::string description);
// "Invalid grant type: " + description.
Error NewInvalidGrantTypeError(std::string description);
// "Remote server error. Status code: ..., error code: ..., message: ...".
Error NewServerError(int statusCode, std::string errorCode, std::string description);
// "External authentication failed. Error code: ..., message: ...".
Error NewExternalAuthenticationError(std::string errorCode, std::string errorMessage);

// The record of an error of that kind, or nullptr.
const InvalidTokenError* AsInvalidTokenError(const Error& e);
const InvalidGrantTypeError* AsInvalidGrantTypeError(const Error& e);
const ServerError* AsServerError(const Error& e);
const ExternalAuthenticationError* AsExternalAuthenticationError(const Error& e);

}  // namespace sdk::auth
