/*
 * Builds the token service errors and gets their records back out. Each constructor composes a
 * translated message and passes it to Make with a kind and a record; the As functions undo this
 * with a cast that relies on the kind alone. A kind must therefore stay paired with the same
 * record type on both sides.
 */
#include "sdk/auth/errors.h"

#include <memory>

#include "sdk/i18n/i18n.h"

namespace sdk::auth {

namespace {

// The status stays 0 unless the caller passes one, which only NewServerError does.
template <class R>
Error Make(std::string message, std::string_view kind, R record, int status = 0) {
  Error e(std::move(message), std::string(kind), status);
  e.detail = std::make_shared<R>(std::move(record));
  return e;
}

template <class R>
const R* As(const Error& e, std::string_view kind) {
  // An error of the right kind that carries no record also gives nullptr, so callers need just one
  // check.
  if (!e.Is(std::string(kind)) || !e.detail) return nullptr;
  // The cast is unchecked, and the pointer is borrowed: it is valid only as long as the error's
  // detail keeps the record alive.
  return static_cast<const R*>(e.detail.get());
}

}  // namespace

Error NewInvalidTokenError(std::string description) {
  // The message is composed first because the description is moved into the record on the next
  // line.
  std::string msg = sdk::i18n::T("Invalid token: ") + description;
  return Make(std::move(msg), kInvalidTokenErrorKind, InvalidTokenError{std::move(description)});
}

Error NewInvalidGrantTypeError(std::string description) {
  std::string msg = sdk::i18n::T("Invalid grant type: ") + description;
  return Make(std::move(msg), kInvalidGrantTypeErrorKind,
              InvalidGrantTypeError{std::move(description)});
}

Error NewServerError(int statusCode, std::string errorCode, std::string description) {
  std::string msg = sdk::i18n::T(
      "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: "
      "{{.Message}}",
      {{"StatusCode", std::to_string(statusCode)}, {"ErrorCode", errorCode}, {"Message", description}});
  // The status code goes both into the record and into the error itself, so it can be read without
  // unpacking the detail.
  return Make(std::move(msg), kServerErrorKind,
              ServerError{statusCode, std::move(errorCode), std::move(description)}, statusCode);
}

Error NewExternalAuthenticationError(std::string errorCode, std::string errorMessage) {
  std::string msg = sdk::i18n::T(
      "External authentication failed. Error code: {{.ErrorCode}}, message: {{.Message}}",
      {{"ErrorCode", errorCode}, {"Message", errorMessage}});
  return Make(std::move(msg), kExternalAuthenticationErrorKind,
              ExternalAuthenticationError{std::move(errorCode), std::move(errorMessage)});
}

const InvalidTokenError* AsInvalidTokenError(const Error& e) {
  return As<InvalidTokenError>(e, kInvalidTokenErrorKind);
}
const InvalidGrantTypeError* AsInvalidGrantTypeError(const Error& e) {
  return As<InvalidGrantTypeError>(e, kInvalidGrantTypeErrorKind);
}
const ServerError* AsServerError(const Error& e) { return As<ServerError>(e, kServerErrorKind); }
const ExternalAuthenticationError* AsExternalAuthenticationError(const Error& e) {
  return As<ExternalAuthenticationError>(e, kExternalAuthenticationErrorKind);
}

}  // namespace sdk::auth
