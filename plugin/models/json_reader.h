// The input of the record decoder's JSON parser: a whole text, or text that
// arrives in pieces, read through the JSON library's public event (SAX)
// interface. Tokens, values, positions and error texts are the library's.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string_view>

#include "plugin/models/json.h"

namespace kt::models::detail {

class Decoder;

// Text in pieces as a stream buffer: each piece becomes the buffer's get area
// in turn, without a copy. Each piece widens the decoder's budget (if one is
// given) as it is reached.
class PieceBuffer : public std::streambuf {
 public:
  PieceBuffer(TextSource& source, Decoder* budget) : source_(&source), budget_(budget) {}

 protected:
  int_type underflow() override;

 private:
  TextSource* source_;
  Decoder* budget_;
};

// Parses the JSON value of `text` and feeds its events to `sax` (the library's
// event interface); with `strict`, anything but blanks after the value is an
// error. The parser's own result.
template <class Sax>
bool SaxParse(std::string_view text, Sax& sax, bool strict) {
  return JSON::sax_parse(text.data(), text.data() + text.size(), &sax, JSON::input_format_t::json, strict);
}

// The same for text in pieces; anything after the first complete value is
// not read.
template <class Sax>
bool SaxParse(TextSource& source, Decoder* budget, Sax& sax) {
  PieceBuffer buffer(source, budget);
  std::istream in(&buffer);
  return JSON::sax_parse(in, &sax, JSON::input_format_t::json, /*strict=*/false);
}

}  // namespace kt::models::detail
