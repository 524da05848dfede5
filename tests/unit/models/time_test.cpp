/*
 * Checks Time through its public calls: a text goes into Parse, and the seconds, nanoseconds and
 * offset read back must agree with the text that Format writes. The accepted cases show where the
 * output differs from the input, the rejected ones are mostly near misses of the accepted form,
 * and the last test covers the zero value, equality and FromUnix. The tests share no state, so
 * each can run alone.
 */
#include <gtest/gtest.h>

#include "plugin/models/time.h"

namespace {

using kt::models::Time;

TEST(Time, ParsesAndFormatsKeepingOffsetAndTrimmingFractions) {
  struct Case {
    const char* in;
    const char* out;
    int64_t unix;
    uint32_t nanos;
    int32_t offset;
  };
  // The unix column is the local reading minus the offset. For 03:04:05+05:30 the instant lies
  // 19800 seconds before 03:04:05Z, and for -07:00 it lies 25200 seconds after it.
  const Case cases[] = {
      {"2020-01-02T03:04:05Z", "2020-01-02T03:04:05Z", 1577934245, 0, 0},
      {"2020-01-02T03:04:05.000Z", "2020-01-02T03:04:05Z", 1577934245, 0, 0},
      {"2020-01-02T03:04:05.120Z", "2020-01-02T03:04:05.12Z", 1577934245, 120000000, 0},
      {"2020-01-02T03:04:05.000000001Z", "2020-01-02T03:04:05.000000001Z", 1577934245, 1, 0},
      // Digits below a nanosecond are dropped.
      {"2020-01-02T03:04:05.123456789987Z", "2020-01-02T03:04:05.123456789Z", 1577934245, 123456789, 0},
      {"2020-01-02T03:04:05+05:30", "2020-01-02T03:04:05+05:30", 1577934245 - 19800, 0, 19800},
      {"2020-01-02T03:04:05.5-07:00", "2020-01-02T03:04:05.5-07:00", 1577934245 + 25200, 500000000, -25200},
      // A zero offset is written as Z.
      {"2020-01-02T03:04:05+00:00", "2020-01-02T03:04:05Z", 1577934245, 0, 0},
      // The local date differs from the UTC date.
      {"2020-01-01T23:30:00-01:00", "2020-01-01T23:30:00-01:00", 1577925000, 0, -3600},
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z", 1709208000, 0, 0},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", Time::kZeroUnixSeconds, 0, 0},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z", 253402300799, 999999999, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto t = Time::Parse(c.in);
    ASSERT_TRUE(t.has_value()) << t.error().message;
    EXPECT_EQ(t->Format(), c.out);
    EXPECT_EQ(t->UnixSeconds(), c.unix);
    EXPECT_EQ(t->Nanos(), c.nanos);
    EXPECT_EQ(t->OffsetSeconds(), c.offset);
  }
}

TEST(Time, RejectsTextThatIsNotRFC3339) {
  // The date rows have valid digits but name days that don't exist: 2021 is not a leap year and
  // April has 30 days.
  const char* bad[] = {
      "",
      "yesterday",
      "2020-01-02",
      "2020-01-02 03:04:05Z",
      "2020-01-02t03:04:05Z",
      "2020-01-02T03:04:05",
      "2020-01-02T03:04:05.Z",
      "2020-1-02T03:04:05Z",
      "2021-02-29T00:00:00Z",
      "2020-04-31T00:00:00Z",
      "2020-13-01T00:00:00Z",
      "2020-01-02T24:00:00Z",
      "2020-01-02T03:60:00Z",
      "2020-01-02T03:04:60Z",
      "2020-01-02T03:04:05+0530",
      "2020-01-02T03:04:05+24:00",
      "2020-01-02T03:04:05Zjunk",
      "2020-01-02T03:04:05z",
  };
  for (const char* text : bad) {
    auto t = Time::Parse(text);
    ASSERT_FALSE(t.has_value()) << text;
    EXPECT_NE(t.error().message.find("is not an RFC 3339 time"), std::string::npos) << t.error().message;
  }
}

TEST(Time, ZeroTimeAndEquality) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Format(), "0001-01-01T00:00:00Z");
  auto c = zero.Local();
  EXPECT_EQ(c.year, 1);
  EXPECT_EQ(c.month, 1u);
  EXPECT_EQ(c.day, 1u);
  // One nanosecond past the zero time has the same seconds, so IsZero has to look at the
  // nanoseconds too.
  EXPECT_FALSE(Time::Parse("0001-01-01T00:00:00.000000001Z")->IsZero());

  // One instant seen in two zones: not the same value, the offset is kept.
  auto utc = Time::Parse("2020-01-02T03:04:05Z");
  auto plus1 = Time::Parse("2020-01-02T04:04:05+01:00");
  EXPECT_EQ(utc->UnixSeconds(), plus1->UnixSeconds());
  EXPECT_NE(*utc, *plus1);
  EXPECT_EQ(plus1->Local().hour, 4u);
  // Nanoseconds of a second or more carry over: 1500000000 adds one second and leaves 500000000,
  // hence 05 becomes 06.5.
  EXPECT_EQ(Time::FromUnix(1577934245, 1500000000).Format(), "2020-01-02T03:04:06.5Z");
}

}  // namespace
