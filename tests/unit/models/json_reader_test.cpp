// Text that arrives in pieces is read through a stream buffer whose get area
// is each piece in turn; what the parser reports must be exactly what it
// reports for the whole text at once: the same events, values, positions,
// error texts and "last read" texts, for pieces of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/models/json_reader.h"
#include "tests/support/sax_recorder.h"

namespace {

using kt::models::JSON;
using kt::models::TextSource;
using kt::models::detail::SaxParse;

using Recorder = testsupport::SaxRecorder;

// The text cut into pieces of `size` bytes, handed out in order.
class Pieces : public TextSource {
 public:
  Pieces(std::string_view text, std::size_t size) {
    for (std::size_t at = 0; at < text.size(); at += size) pieces_.push_back(text.substr(at, size));
  }
  std::string_view Next() override { return next_ < pieces_.size() ? pieces_[next_++] : std::string_view(); }

 private:
  std::vector<std::string_view> pieces_;
  std::size_t next_ = 0;
};

std::string Reference(std::string_view text) {
  Recorder r;
  const bool ok =
      JSON::sax_parse(text.data(), text.data() + text.size(), &r, JSON::input_format_t::json, /*strict=*/false);
  return r.log + (ok ? "ok" : "failed");
}

std::string InPieces(std::string_view text, std::size_t size) {
  Pieces source(text, size);
  Recorder r;
  const bool ok = SaxParse(source, nullptr, r);
  return r.log + (ok ? "ok" : "failed");
}

// Compares the text read in pieces of several sizes with the library's
// reading of the whole text (never strict, as a stream is read).
void ExpectSameAsLibrary(const std::string& text) {
  const std::string want = Reference(text);
  for (std::size_t size : {1, 2, 3, 5, 8, 13}) {
    ASSERT_EQ(InPieces(text, size), want) << "pieces of " << size << ", text: " << testing::PrintToString(text);
  }
}

// Stops a test at its first difference instead of listing thousands.
#define EXPECT_SAME_AS_LIBRARY(text)                  \
  do {                                                \
    ExpectSameAsLibrary(text);                        \
    if (testing::Test::HasFatalFailure()) return;     \
  } while (false)

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(TextInPieces, EveryByteInAStringAfterPlainRunsOfEveryLength) {
  // Runs of plain characters of several lengths put the byte at different
  // places relative to the ends of the pieces.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t before : {0, 1, 6, 7, 8, 9, 15, 16, 17}) {
      for (std::size_t after : {0, 3, 9}) {
        EXPECT_SAME_AS_LIBRARY("[\"" + std::string(before, 'a') + Byte(b) + std::string(after, '~') + "\",1]");
      }
    }
  }
}

TEST(TextInPieces, UTF8SequencesAtTheEdgesOfEveryRange) {
  const int follow[] = {0x00, 0x22, 0x5C, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int second : follow) {
      for (int third : {0x41, 0x80, 0xBF, 0xC0}) {
        for (int fourth : {0x22, 0x80, 0xBF}) {
          EXPECT_SAME_AS_LIBRARY("{\"k" + Byte(lead) + Byte(second) + Byte(third) + Byte(fourth) + "x\":\"v\"}");
        }
      }
    }
  }
}

TEST(TextInPieces, EscapesGoodAndBad) {
  for (int b = 0; b < 256; ++b) EXPECT_SAME_AS_LIBRARY("[\"ab\\" + Byte(b) + "cd\"]");
  const char* cases[] = {
      R"(["\u0041\u00e9\u20AC\uFFFF\u0000"])",
      R"(["x\uD83D\uDE00y"])",
      R"(["\uDBFF\uDFFF"])",
      R"(["\uD83D"])",
      R"(["\uD83Dx"])",
      R"(["\uD83D\u0041"])",
      R"(["\uD83D\uDE0"])",
      R"(["\uD83D\"])",
      R"(["\uD83D\\"])",
      R"(["\uDE00"])",
      R"(["\u12"])",
      R"(["\u12G4"])",
      R"(["\u"])",
      R"(["\)",
      R"(["a\"b\\c\/d\be\ff\ng\rh\ti"])",
  };
  for (const char* c : cases) EXPECT_SAME_AS_LIBRARY(c);
}

TEST(TextInPieces, TextsCutAtEveryLength) {
  // A document with strings of every kind, numbers, literals and nesting;
  // every prefix of it ends somewhere the library reports.
  const std::string doc =
      "{\"id\":\"0ff00000-0000-4000-8000-000000000000\",\"label\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\","
      "\"script\":\"kubectl create namespace \\\"$NS\\\" \\u00e9\\uD83D\\uDE00\",\"n\":[-12,3.5e2,18446744073709551615,"
      "18446744073709551616,-9223372036854775809,0],\"ok\":true,\"no\":false,\"nothing\":null,\"deep\":[[{\"a\":{}}],[]],"
      "\"\":\"\",\"last\":\"" +
      std::string(40, 'z') + "\"}";
  for (std::size_t n = 0; n <= doc.size(); ++n) EXPECT_SAME_AS_LIBRARY(doc.substr(0, n));
  // And what follows a complete value.
  for (const char* tail : {"", " ", " x", "{}", "\"open"}) EXPECT_SAME_AS_LIBRARY(doc + tail);
}

}  // namespace
