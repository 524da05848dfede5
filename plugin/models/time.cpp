/*
 * Converts between RFC 3339 text, an instant in Unix seconds, and calendar fields. Parse checks
 * the text, turns its date into a day count, subtracts the zone offset and stores the result
 * through FromUnix. Format calls AppendTo, which goes the other way: Local adds the offset back
 * and splits the sum into fields. Both directions rest on a pair of day-count functions that are
 * inverses of each other, so a change to one must be matched in the other.
 */
#include "plugin/models/time.h"

#include <iterator>

#include <fmt/format.h>

#include "plugin/i18n/i18n.h"

namespace kt::models {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; 2024-02-29 belongs to counting
  // year 2023.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year with March 1 as 0; April 1 gives (153 * 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01,
  // which therefore yields 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, unsigned& month, unsigned& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing. The last one matters on the final day of
  // an era: 146096 would otherwise give year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; Parse tests the month before calling.
unsigned DaysInMonth(int y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, std::size_t n, unsigned& out) {
  // On failure `pos` and `out` keep their values, since both are set only after all digits are
  // read.
  if (pos + n > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Time Time::FromUnix(int64_t unixSeconds, uint32_t nanos, int32_t offsetSeconds) {
  Time t;
  // Nanoseconds of a full second or more carry over: 1500000000 adds one second and leaves
  // 500000000.
  t.unix_ = unixSeconds + nanos / 1000000000u;
  t.nanos_ = nanos % 1000000000u;
  t.offset_ = offsetSeconds;
  return t;
}

sdk::Result<Time> Time::Parse(std::string_view s) {
  auto bad = [&] {
    return sdk::Fail(kt::i18n::T("\"{{.Value}}\" is not an RFC 3339 time", {{"Value", std::string(s)}}));
  };
  std::size_t pos = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(s, pos, 4, year) || !Expect(s, pos, '-') || !Digits(s, pos, 2, month) || !Expect(s, pos, '-') ||
      !Digits(s, pos, 2, day) || !Expect(s, pos, 'T') || !Digits(s, pos, 2, hour) || !Expect(s, pos, ':') ||
      !Digits(s, pos, 2, minute) || !Expect(s, pos, ':') || !Digits(s, pos, 2, second)) {
    return bad();
  }
  // The day is checked against its month and year, so 2023-02-29 fails. A second of 60 fails too.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(static_cast<int>(year), month) || hour > 23 ||
      minute > 59 || second > 59) {
    return bad();
  }
  uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are below a nanosecond and are dropped.
      if (digits < 9) nanos = nanos * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return bad();
    // Scales a short fraction to nanoseconds: ".5" reads as 5 and becomes 500000000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  int32_t offset = 0;
  if (pos < s.size() && s[pos] == 'Z') {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    unsigned oh = 0, om = 0;
    if (!Digits(s, pos, 2, oh) || !Expect(s, pos, ':') || !Digits(s, pos, 2, om) || oh > 23 || om > 59) return bad();
    // "+05:30" gives 19800 seconds, and "-05:30" gives -19800.
    offset = sign * static_cast<int32_t>(oh * 3600 + om * 60);
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();

  // The fields are local time, so the offset is subtracted to reach UTC: 02:00 at +02:00 is
  // midnight UTC.
  const int64_t local = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return FromUnix(local - offset, nanos, offset);
}

Time::Civil Time::Local() const {
  const int64_t local = unix_ + offset_;
  int64_t days = local / kSecondsPerDay;
  int64_t rem = local % kSecondsPerDay;
  // Division truncates toward zero, so times before 1970 need a step back: -1 becomes day -1 with
  // 86399 seconds left, or 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += kSecondsPerDay;
    --days;
  }
  Civil c;
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<unsigned>(rem / 3600);
  c.minute = static_cast<unsigned>(rem / 60 % 60);
  c.second = static_cast<unsigned>(rem % 60);
  c.nanos = nanos_;
  return c;
}

std::string Time::Format() const {
  std::string out;
  AppendTo(out);
  return out;
}

void Time::AppendTo(std::string& out) const {
  const Civil c = Local();
  if (c.year >= 0 && c.year <= 9999) {
    // Exactly the 19 characters of "YYYY-MM-DDTHH:MM:SS" with no terminator, so the append must
    // pass the size.
    char buf[19];
    auto put = [&buf](std::size_t at, unsigned v, std::size_t width) {
      for (std::size_t k = width; k-- > 0; v /= 10) buf[at + k] = static_cast<char>('0' + v % 10);
    };
    put(0, static_cast<unsigned>(c.year), 4);
    buf[4] = '-';
    put(5, c.month, 2);
    buf[7] = '-';
    put(8, c.day, 2);
    buf[10] = 'T';
    put(11, c.hour, 2);
    buf[13] = ':';
    put(14, c.minute, 2);
    buf[16] = ':';
    put(17, c.second, 2);
    out.append(buf, sizeof buf);
  } else {
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                   c.minute, c.second);
  }
  if (c.nanos != 0) {
    char frac[10] = {'.'};
    uint32_t n = c.nanos;
    // Fills nine digits from the right, keeping leading zeros; trailing zeros are then cut, so
    // 50000000 becomes ".05".
    for (int k = 9; k >= 1; --k, n /= 10) frac[k] = static_cast<char>('0' + n % 10);
    std::size_t len = 10;
    while (frac[len - 1] == '0') --len;
    out.append(frac, len);
  }
  // A zero offset is written as "Z" even if it was read as "+00:00".
  if (offset_ == 0) {
    out += 'Z';
  } else {
    const int32_t a = offset_ < 0 ? -offset_ : offset_;
    char buf[6];
    buf[0] = offset_ < 0 ? '-' : '+';
    const auto hours = static_cast<unsigned>(a / 3600), minutes = static_cast<unsigned>(a / 60 % 60);
    buf[1] = static_cast<char>('0' + hours / 10 % 10);
    buf[2] = static_cast<char>('0' + hours % 10);
    buf[3] = ':';
    buf[4] = static_cast<char>('0' + minutes / 10);
    buf[5] = static_cast<char>('0' + minutes % 10);
    // The six-character buffer has room for two hour digits. Parse stops at 23 hours, but FromUnix
    // accepts larger offsets.
    if (hours >= 100) {
      fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", buf[0], hours, minutes);
    } else {
      out.append(buf, sizeof buf);
    }
  }
}

}  // namespace kt::models
