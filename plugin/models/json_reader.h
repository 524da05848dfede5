// The record decoder's JSON parser: reads a whole text, or text that arrives
// in pieces, and feeds its events to a handler with the JSON library's event
// (SAX) interface. It accepts exactly what the library's reader accepts and
// reports the same events, values, positions, "last read" texts and error
// texts, so that replacing one with the other changes nothing a user sees;
// it exists because it reads the long strings of service answers in runs
// instead of one byte at a time.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/models/json.h"

namespace kt::models::detail {

class Decoder;

// A syntax error or number overflow, with the library's text for it.
class ReadError : public std::exception {
 public:
  explicit ReadError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// Splits the text into tokens. Positions count bytes as the library does:
// each read of the end of the text counts as one more column.
class Lexer {
 public:
  enum class Token {
    Uninitialized,
    True,
    False,
    Null,
    String,
    Unsigned,
    Integer,
    Float,
    BeginArray,
    BeginObject,
    EndArray,
    EndObject,
    NameSeparator,
    ValueSeparator,
    ParseError,
    EndOfInput,
    LiteralOrValue,
  };

  explicit Lexer(std::string_view text);
  // Pieces are taken from `source` only when the text read so far is spent;
  // each widens the decoder's budget (if one is given) as it is reached.
  Lexer(TextSource& source, Decoder* budget);
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  Token Scan();

  // The value of the last string or number token (a number's text with the
  // locale's decimal point, as the library hands it on).
  std::string& Text() { return buffer_; }
  int64_t Integer() const { return integer_; }
  uint64_t Unsigned() const { return unsigned_; }
  double Float() const { return float_; }

  // Bytes read so far, ends of text included.
  std::size_t Offset() const { return total_; }
  // What was read since the last string or number began, control
  // characters shown as <U+00XX>.
  std::string LastRead() const;

  // The error for an unexpected `last` token where `expected` (Uninitialized:
  // nothing in particular) was due, while parsing `context`.
  ReadError Unexpected(Token last, Token expected, std::string_view context) const;
  ReadError NumberOverflow() const;

 private:
  int Get();
  void Unget();
  int Refill();
  void Reset();
  bool SkipBom();
  void SkipWhitespace();
  Token ScanString();
  Token ScanNumber();
  Token ScanLiteral(std::string_view literal, Token token);
  int Codepoint();
  bool NextBytesInRange(std::initializer_list<int> ranges);
  std::string RawLastRead() const;

  // The piece being read; `mark_` is where the text of LastRead begins in it,
  // `carry_` what of that text came in earlier pieces.
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  const char* mark_ = nullptr;
  std::string carry_;
  TextSource* source_ = nullptr;
  Decoder* budget_ = nullptr;

  int current_ = -1;
  bool unget_ = false;
  std::size_t total_ = 0;
  std::size_t column_ = 0;
  std::size_t lines_ = 0;

  std::string buffer_;
  const char* error_ = "";
  int64_t integer_ = 0;
  uint64_t unsigned_ = 0;
  double float_ = 0;
  char decimalPoint_ = '.';
};

// Parses one JSON value and feeds its events to `sax`; with `strict`,
// anything but blanks after the value is an error. Returns false once a
// handler returns false or after reporting an error to `sax.parse_error`.
template <class Sax>
bool ParseEvents(Lexer& lexer, Sax& sax, bool strict) {
  using Token = Lexer::Token;
  Token last = lexer.Scan();
  auto error = [&](Token expected, std::string_view context) {
    const ReadError e = lexer.Unexpected(last, expected, context);
    return sax.parse_error(lexer.Offset(), lexer.LastRead(), e);
  };
  // Open containers, innermost last: true for an array.
  std::vector<bool> open;
  bool closed = false;  // a container has just ended; its parent goes on
  while (true) {
    if (!closed) {
      switch (last) {
        case Token::BeginObject:
          if (!sax.start_object(static_cast<std::size_t>(-1))) return false;
          if ((last = lexer.Scan()) == Token::EndObject) {
            if (!sax.end_object()) return false;
            break;
          }
          if (last != Token::String) return error(Token::String, "object key");
          if (!sax.key(lexer.Text())) return false;
          if ((last = lexer.Scan()) != Token::NameSeparator) return error(Token::NameSeparator, "object separator");
          open.push_back(false);
          last = lexer.Scan();
          continue;
        case Token::BeginArray:
          if (!sax.start_array(static_cast<std::size_t>(-1))) return false;
          if ((last = lexer.Scan()) == Token::EndArray) {
            if (!sax.end_array()) return false;
            break;
          }
          open.push_back(true);
          continue;
        case Token::Float:
          if (!std::isfinite(lexer.Float())) {
            return sax.parse_error(lexer.Offset(), lexer.LastRead(), lexer.NumberOverflow());
          }
          if (!sax.number_float(lexer.Float(), lexer.Text())) return false;
          break;
        case Token::False:
          if (!sax.boolean(false)) return false;
          break;
        case Token::Null:
          if (!sax.null()) return false;
          break;
        case Token::True:
          if (!sax.boolean(true)) return false;
          break;
        case Token::Integer:
          if (!sax.number_integer(lexer.Integer())) return false;
          break;
        case Token::String:
          if (!sax.string(lexer.Text())) return false;
          break;
        case Token::Unsigned:
          if (!sax.number_unsigned(lexer.Unsigned())) return false;
          break;
        case Token::ParseError: return error(Token::Uninitialized, "value");
        default: return error(Token::LiteralOrValue, "value");
      }
    }
    closed = false;
    if (open.empty()) break;
    if (open.back()) {
      if ((last = lexer.Scan()) == Token::ValueSeparator) {
        last = lexer.Scan();
        continue;
      }
      if (last != Token::EndArray) return error(Token::EndArray, "array");
      if (!sax.end_array()) return false;
      open.pop_back();
      closed = true;
      continue;
    }
    if ((last = lexer.Scan()) == Token::ValueSeparator) {
      if ((last = lexer.Scan()) != Token::String) return error(Token::String, "object key");
      if (!sax.key(lexer.Text())) return false;
      if ((last = lexer.Scan()) != Token::NameSeparator) return error(Token::NameSeparator, "object separator");
      last = lexer.Scan();
      continue;
    }
    if (last != Token::EndObject) return error(Token::EndObject, "object");
    if (!sax.end_object()) return false;
    open.pop_back();
    closed = true;
  }
  if (strict && (last = lexer.Scan()) != Token::EndOfInput) return error(Token::EndOfInput, "value");
  return true;
}

// Parses the JSON value of `text`; with `strict`, anything but blanks after
// the value is an error.
template <class Sax>
bool SaxParse(std::string_view text, Sax& sax, bool strict) {
  Lexer lexer(text);
  return ParseEvents(lexer, sax, strict);
}

// The same for text in pieces; anything after the first complete value is
// not read.
template <class Sax>
bool SaxParse(TextSource& source, Decoder* budget, Sax& sax) {
  Lexer lexer(source, budget);
  return ParseEvents(lexer, sax, /*strict=*/false);
}

}  // namespace kt::models::detail
