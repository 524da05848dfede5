// Error values and the one exception type for fatal conditions.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace sdk {

// An error value. `message` is what the user sees. `kind` is a stable identity
// for errors that callers recognise (catalogued errors, usage errors, error
// kinds of a client); empty for ad-hoc errors. `status` carries an HTTP status
// where one applies. `usage` is set for usage errors: it prints the help of the
// command that failed and may itself fail.
struct Error {
  std::string message;
  std::string kind;
  int status = 0;
  std::function<std::optional<Error>()> usage;
  // Optional structured payload for callers that need more than the text
  // (for example the decoded error body of a service answer).
  std::shared_ptr<const void> detail;

  Error() = default;
  explicit Error(std::string msg, std::string k = {}, int st = 0)
      : message(std::move(msg)), kind(std::move(k)), status(st) {}

  const std::string& what() const { return message; }
  bool Is(const std::string& k) const { return !kind.empty() && kind == k; }
};

template <class T>
using Result = std::expected<T, Error>;

// "No error" or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, std::string kind = {}, int status = 0) {
  return std::unexpected<Error>(Error(std::move(message), std::move(kind), status));
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// A fatal condition (configuration failure, definition error of the command
// tree, ...). Thrown where the run cannot go on; caught once at the top.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sdk
