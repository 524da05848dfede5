// The record reader must report exactly what the JSON library's reader
// reports for the same text: the same events, values, positions, error texts
// and "last read" texts, for a whole text (strict or not) and for text that
// arrives in pieces of any size.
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

std::string Reference(std::string_view text, bool strict) {
  Recorder r;
  const bool ok = JSON::sax_parse(text.data(), text.data() + text.size(), &r, JSON::input_format_t::json, strict);
  return r.log + (ok ? "ok" : "failed");
}

std::string Whole(std::string_view text, bool strict) {
  Recorder r;
  const bool ok = SaxParse(text, r, strict);
  return r.log + (ok ? "ok" : "failed");
}

std::string InPieces(std::string_view text, std::size_t size) {
  Pieces source(text, size);
  Recorder r;
  const bool ok = SaxParse(source, nullptr, r);
  return r.log + (ok ? "ok" : "failed");
}

// Compares the whole text, strict and not, and the text read in pieces of
// several sizes (never strict, as a stream is read) with the library's
// reading of the whole text.
void ExpectSameAsLibrary(const std::string& text) {
  ASSERT_EQ(Whole(text, true), Reference(text, true)) << "strict, text: " << testing::PrintToString(text);
  const std::string want = Reference(text, false);
  ASSERT_EQ(Whole(text, false), want) << "text: " << testing::PrintToString(text);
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

TEST(RecordReader, EveryByteInAStringAfterPlainRunsOfEveryLength) {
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

TEST(RecordReader, UTF8SequencesAtTheEdgesOfEveryRange) {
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

TEST(RecordReader, EscapesGoodAndBad) {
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

TEST(RecordReader, TextsCutAtEveryLength) {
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

TEST(RecordReader, StructureNumbersLiteralsAndPositions) {
  const char* cases[] = {
      // Structure, good and bad, over several lines.
      "", " ", "\n\n", "\r\n\t x", "{}", "[]", "[[[]]]", "{\"a\":{\"b\":[{}]}}", "{\n  \"a\": 1,\n  \"b\" 2\n}",
      "[1,]", "[,1]", "[1 2]", "{\"a\" : }", "{\"a\":1,}", "{,}", "{1:2}", "{\"a\"}", "{\"a\":1\n\n,\"b\"::2}",
      "]", "}", ":", ",", "[}", "{]", "[1}", "{\"a\":1]", "[\n1\n,\n", "{\"a\":[1,{\"b\":", "\"a\" \"b\"",
      "{} {}", "[] x", "1 2", "\"s\"\n\n  ]",
      // The end of the text and the zero byte.
      "\n\n[", "{\"a\":\n",
      // Byte order marks.
      "\xEF\xBB\xBF[1]", "\xEF\xBB[1]", "\xEF[1]", "\xEF", "\xEF\xBB\xBF", " \xEF\xBB\xBF[1]", "[\xEF\xBB\xBF]",
      // Literals.
      "true", "false", "null", "[true,false,null]", "tru", "t", "nul", "nulL", "falsey", "[truex]", "True", "x", "\x01",
      // Numbers.
      "0", "-0", "01", "-", "-a", "--1", "+1", "1.", "1.e5", ".5", "1e", "1e+", "1E-", "1e5", "1E+05", "-1.5e-3", "0.0",
      "[0,-0,1]", "[1.5]", "[-]", "[1e]", "123456789", "18446744073709551615", "18446744073709551616",
      "-9223372036854775808", "-9223372036854775809", "1e308", "1e309", "-1e309", "[1e400]", "4.9e-324", "1e-400",
      "123.456e-7", "1\n", "[1\n,2]", "[1\n\n}", "12x", "0x10", "1.5.5", "[01]",
      // Strings next to other tokens.
      "[1\"a\"]", "{\"a\":\"b\"\"c\"}", "\"abc", "[\"a\n\"]", "[\"\t\"]",
  };
  for (const char* c : cases) EXPECT_SAME_AS_LIBRARY(c);
  // A zero byte inside the text, at the start and after a value.
  EXPECT_SAME_AS_LIBRARY(std::string("\0", 1));
  EXPECT_SAME_AS_LIBRARY(std::string("[1,\0]", 6));
  EXPECT_SAME_AS_LIBRARY(std::string("[1]\0x", 5));
  EXPECT_SAME_AS_LIBRARY(std::string("{\"a\0\":1}", 9));
  // Long whitespace and long strings before an error, so that the "last read"
  // text spans many pieces.
  EXPECT_SAME_AS_LIBRARY("[\"" + std::string(300, 'q') + "\"" + std::string(200, ' ') + "x]");
  EXPECT_SAME_AS_LIBRARY("[" + std::string(100, '\n') + "1,\n  tx]");
  EXPECT_SAME_AS_LIBRARY("[\"" + std::string(500, 'q') + R"(\u12)");
}

}  // namespace
