// Strict reading of known members out of a JSON object: a member that is
// absent or null leaves the target as it was, a member of the wrong type is an
// error naming the member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/common/error.h"

namespace sdk::config {

class FieldReader {
 public:
  // `prefix` names the enclosing member in error texts ("" at the top).
  FieldReader(const nlohmann::json& object, std::string prefix = {})
      : obj_(object), prefix_(std::move(prefix)) {}

  FieldReader& String(const char* key, std::string& out);
  FieldReader& Bool(const char* key, bool& out);
  FieldReader& Int(const char* key, int64_t& out, int64_t min = INT64_MIN, int64_t max = INT64_MAX);
  FieldReader& Int(const char* key, int& out);
  FieldReader& Uint(const char* key, uint64_t& out);
  // A nested object read by `fn` with its own reader.
  FieldReader& Object(const char* key, const std::function<void(FieldReader&)>& fn);
  // A list; `fn` reads each element (an object) into the list's new entry.
  FieldReader& Array(const char* key, const std::function<void(const nlohmann::json&, FieldReader&)>& fn,
                     const std::function<void()>& onNull = {});

  // The first error met, if any.
  Status Done() const;

 private:
  const nlohmann::json* Find(const char* key);
  void TypeError(const char* key, const char* type);
  std::string Name(const char* key) const;

  const nlohmann::json& obj_;
  std::string prefix_;
  std::optional<Error> err_;
};

// Deepest nesting of objects and lists a configuration document may have.
inline constexpr std::size_t kMaxConfigDepth = 512;

// Parses a configuration document. The top level must be an object; a
// top-level null reads as an empty object. Refused: text that is not JSON,
// numbers beyond the double range and nesting deeper than kMaxConfigDepth;
// the error says where (line and column) but never quotes the text.
sdk::Result<nlohmann::json> ParseObject(const std::string& bytes);

}  // namespace sdk::config
