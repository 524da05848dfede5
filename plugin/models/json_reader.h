// The input of the record decoder's JSON parser: a whole text or text that
// arrives in pieces. Besides the one character at a time that the parser
// reads, it hands the lexer a whole run of plain string characters at once,
// so that the strings that make up most of an answer are not copied a byte
// at a time (see the lexer's string scanner for this reader in
// json_reader.cpp). Everything else, and every error text, is the parser's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/models/json.h"

namespace kt::models::detail {

class Decoder;

class TextReader {
 public:
  using char_type = char;
  using int_type = std::char_traits<char>::int_type;

  // A whole text.
  explicit TextReader(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}
  // Text in pieces; each piece widens the decoder's budget (if one is given)
  // as it is reached.
  TextReader(TextSource& source, Decoder* budget) : source_(&source), budget_(budget) {}

  int_type get_character() {
    if (pos_ == end_ && !Fill()) return std::char_traits<char>::eof();
    return std::char_traits<char>::to_int_type(*pos_++);
  }

  // The plain string characters (0x20..0x7F but '"' and '\') that follow,
  // as far as the current piece goes; the reader moves past them. Empty when
  // the next character is another one or the current piece is used up.
  std::string_view TakePlain();

 private:
  bool Fill();

  TextSource* source_ = nullptr;
  Decoder* budget_ = nullptr;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
};

// Parses the JSON value that `reader` yields and feeds its events to `sax`
// (the library's event interface); with `strict`, anything but blanks after
// the value is an error. The parser's own result.
template <class Sax>
bool SaxParse(TextReader reader, Sax& sax, bool strict) {
  return nlohmann::detail::parser<JSON, TextReader>(std::move(reader), nullptr, /*allow_exceptions_=*/true,
                                                   /*skip_comments=*/false)
      .sax_parse(&sax, strict);
}

}  // namespace kt::models::detail

// The lexer's string scanner for this reader (json_reader.cpp).
template <>
nlohmann::detail::lexer<kt::models::JSON, kt::models::detail::TextReader>::token_type
nlohmann::detail::lexer<kt::models::JSON, kt::models::detail::TextReader>::scan_string();
