// A point in time as the services send it: an instant plus the zone offset it
// arrived with, read from and written as RFC 3339 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/common/error.h"

namespace kt::models {

class Time {
 public:
  // Seconds from 1970-01-01T00:00:00Z to 0001-01-01T00:00:00Z.
  static constexpr int64_t kZeroUnixSeconds = -62135596800;

  // The zero time: year 1, January 1, 00:00:00 UTC.
  Time() = default;

  // An instant (seconds since 1970 UTC and nanoseconds 0..999999999) shown in
  // the zone `offsetSeconds` east of UTC.
  static Time FromUnix(int64_t unixSeconds, uint32_t nanos = 0, int32_t offsetSeconds = 0);

  // Reads RFC 3339 text ("2006-01-02T15:04:05.999999999+07:00" or with "Z");
  // the fraction may have any number of digits (nanoseconds are kept).
  static sdk::Result<Time> Parse(std::string_view text);

  // RFC 3339 text with the offset it arrived with ("Z" for UTC) and the
  // fraction of a second only as far as it is non-zero.
  std::string Format() const;
  // Appends the text of Format to `out`.
  void AppendTo(std::string& out) const;

  bool IsZero() const { return unix_ == kZeroUnixSeconds && nanos_ == 0; }
  int64_t UnixSeconds() const { return unix_; }
  uint32_t Nanos() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }

  // Calendar fields as seen in the time's own zone.
  struct Civil {
    int year = 1;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint32_t nanos = 0;
  };
  Civil Local() const;

  // The same instant and offset; two times of one instant in different zones
  // differ.
  bool operator==(const Time&) const = default;

 private:
  int64_t unix_ = kZeroUnixSeconds;
  uint32_t nanos_ = 0;
  int32_t offset_ = 0;
};

}  // namespace kt::models
