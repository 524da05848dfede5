// A point in time whose JSON form is an integer count of seconds since
// 1970-01-01 00:00 UTC.
#pragma once

#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace sdk::auth {

class UnixTime {
 public:
  UnixTime() = default;
  explicit UnixTime(std::chrono::system_clock::time_point t) : t_(t) {}
  static UnixTime FromSeconds(std::int64_t s) {
    return UnixTime(std::chrono::system_clock::time_point(std::chrono::seconds(s)));
  }

  std::chrono::system_clock::time_point Time() const { return t_; }
  std::int64_t Seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(t_.time_since_epoch()).count();
  }
  bool operator==(const UnixTime&) const = default;

 private:
  std::chrono::system_clock::time_point t_{};
};

// Reading accepts only an integer (throws nlohmann::json::type_error otherwise).
void from_json(const nlohmann::json& j, UnixTime& t);
void to_json(nlohmann::json& j, const UnixTime& t);

}  // namespace sdk::auth
