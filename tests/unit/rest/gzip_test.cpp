// gzip inflation: members, hints in the trailer, limits and broken data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gzip_text.h"
#include "sdk/common/gzip.h"

namespace {

// Text that compresses well but is not one repeated byte.
std::string Sample(std::size_t size) {
  std::string s;
  // The counter makes each record differ from the one before. The loop may overshoot by part of a
  // record, and the resize cuts the text to exactly the size asked for.
  for (std::size_t i = 0; s.size() < size; ++i) s += "{\"id\":" + std::to_string(i) + ",\"label\":\"offering\"},";
  s.resize(size);
  return s;
}

std::string WithSizeHint(std::string gz, std::uint32_t hint) {
  // The last four bytes of a gzip member hold the uncompressed size, lowest byte first: a hint of
  // 1000 (0x3e8) is written as e8 03 00 00. The data must have at least four bytes, or the index
  // would wrap around.
  for (int i = 0; i < 4; ++i) gz[gz.size() - 4 + i] = static_cast<char>((hint >> (8 * i)) & 0xff);
  return gz;
}

TEST(Gunzip, DecodesMembersWhateverTheTrailerAnnounces) {
  const std::string a = Sample(300000);
  const std::string b = "second member";
  struct Case {
    const char* name;
    std::string data;
    std::size_t limit;
    std::string want;
  };
  // The final four bytes are only a hint. With a followed by b they announce 13 bytes while the
  // output has 300013, and after "trailing" they are just the letters "ling". The last row shows
  // that a limit equal to the output size is still allowed.
  const Case cases[] = {
      {"one member", testsupport::GzipText(a), SIZE_MAX, a},
      {"two members", testsupport::GzipText(b) + testsupport::GzipText(a), SIZE_MAX, b + a},
      {"bytes after the member", testsupport::GzipText(b) + "trailing", SIZE_MAX, b},
      {"empty text", testsupport::GzipText(""), SIZE_MAX, ""},
      {"a small last member announces little", testsupport::GzipText(a) + testsupport::GzipText(b), SIZE_MAX,
       a + b},
      {"output exactly at the limit", testsupport::GzipText(a), a.size(), a},
  };
  for (const Case& c : cases) {
    auto got = sdk::gzip::Gunzip(c.data, c.limit);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of kilobytes; the two
    // sizes are shown instead.
    EXPECT_TRUE(*got == c.want) << c.name << ": " << got->size() << " bytes instead of " << c.want.size();
  }
}

TEST(Gunzip, BrokenOrOversizedDataFails) {
  const std::string a = Sample(200000);
  std::string corrupt = testsupport::GzipText(a);
  // The header written by GzipText takes ten bytes, so starting at 20 leaves it valid and damages
  // the compressed data. XOR with a nonzero value is certain to change each of the 40 bytes.
  for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  const std::string full = testsupport::GzipText(a);
  struct Case {
    const char* name;
    std::string data;
    std::size_t limit;
    bool tooLarge;
    std::string message;  // a prefix of the error text
  };
  // Cutting ten bytes removes the eight-byte trailer and two bytes of data. In the row with the
  // false size the output fits the limit, so the failure is the mismatch with the trailer and not
  // the size.
  const Case cases[] = {
      {"truncated", full.substr(0, full.size() - 10), SIZE_MAX, false, "unexpected EOF"},
      {"cut inside the data", full.substr(0, full.size() / 2), SIZE_MAX, false, "unexpected EOF"},
      {"corrupt data", corrupt, SIZE_MAX, false, "flate: corrupt input before offset "},
      {"not gzip at all", std::string("{\"plain\":true}"), SIZE_MAX, false, "gzip: invalid header"},
      {"nothing", std::string(), SIZE_MAX, false, "unexpected EOF"},
      // Only the limit is allocated up front, not the 4 GiB the trailer claims.
      {"a trailer that lies", WithSizeHint(full, 0xffffffffu), a.size(), false, "gzip: invalid checksum"},
      {"one byte over the limit", full, a.size() - 1, true, "gzip: output too large"},
      {"far over the limit, true announced size", full, 1000, true, "gzip: output too large"},
  };
  for (const Case& c : cases) {
    auto got = sdk::gzip::Gunzip(c.data, c.limit);
    ASSERT_FALSE(got) << c.name;
    // Too much output has its own kind, and damaged data must not be reported under it.
    EXPECT_EQ(got.error().Is(std::string(sdk::gzip::kTooLargeKind)), c.tooLarge) << c.name;
    EXPECT_TRUE(got.error().message.starts_with(c.message)) << c.name << ": " << got.error().message;
  }
}

// The same data through the piecewise inflater, cut into pieces of several
// sizes, gives what Gunzip gives: the same output or the same failure.
TEST(Inflater, PiecesGiveWhatTheWholeGives) {
  const std::string a = Sample(300000);
  const std::string b = "second member";
  const std::string full = testsupport::GzipText(a);
  std::string corrupt = full;
  for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  struct Case {
    const char* name;
    std::string data;
    std::size_t limit;
  };
  // The row with one extra byte uses 0x1f, the first byte of a gzip header. It could be the start
  // of another member, so the inflater can only decide once the input has ended.
  const Case cases[] = {
      {"one member", full, SIZE_MAX},
      {"two members", testsupport::GzipText(b) + full, SIZE_MAX},
      {"bytes after the member", testsupport::GzipText(b) + "trailing", SIZE_MAX},
      {"one byte after the member", testsupport::GzipText(b) + "\x1f", SIZE_MAX},
      {"empty text", testsupport::GzipText(""), SIZE_MAX},
      {"output exactly at the limit", full, a.size()},
      {"truncated", full.substr(0, full.size() - 10), SIZE_MAX},
      {"cut inside the data", full.substr(0, full.size() / 2), SIZE_MAX},
      {"corrupt data", corrupt, SIZE_MAX},
      {"not gzip at all", std::string("{\"plain\":true}"), SIZE_MAX},
      {"nothing", std::string(), SIZE_MAX},
      {"one byte over the limit", full, a.size() - 1},
      {"far over the limit", full, 1000},
  };
  for (const Case& c : cases) {
    const auto whole = sdk::gzip::Gunzip(c.data, c.limit);
    // Pieces of one byte split each header and trailer at every position, while size plus one
    // passes everything in a single call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.data.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      sdk::gzip::Inflater inflater(c.limit);
      std::string got;
      sdk::Status st;
      // Feeding stops at the first failure. For empty data the loop does not run at all, and
      // Finish alone has to report the missing input.
      for (std::size_t at = 0; st && at < c.data.size(); at += piece) {
        st = inflater.Feed(std::string_view(c.data).substr(at, piece), [&](std::string_view out) {
          EXPECT_FALSE(out.empty());
          got += out;
        });
      }
      // Truncated input looks merely unfinished to Feed, so Finish is what turns it into an error.
      // It is skipped when Feed has failed, to keep the first error.
      if (st) st = inflater.Finish();
      // When the two disagree, exactly one of them holds an error, and the message is taken from
      // that one.
      ASSERT_EQ(static_cast<bool>(st), static_cast<bool>(whole)) << (st ? whole.error().message : st.error().message);
      if (whole) {
        EXPECT_TRUE(got == *whole) << got.size() << " bytes instead of " << whole->size();
      } else {
        // Output handed over before the failure is not compared, since pieces may already have
        // been delivered by then; only message and kind must agree.
        EXPECT_EQ(st.error().message, whole.error().message);
        EXPECT_EQ(st.error().Is(std::string(sdk::gzip::kTooLargeKind)),
                  whole.error().Is(std::string(sdk::gzip::kTooLargeKind)));
      }
    }
  }
}

}  // namespace
