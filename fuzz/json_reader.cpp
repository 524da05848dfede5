// The record decoder reads text that arrives in pieces through a stream
// buffer over the pieces; it must read every text exactly as the JSON library
// reads the whole text at once: the same events, or the same error with the
// same position, last token and text, for pieces of varying sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "plugin/models/json_reader.h"

namespace {

using kt::models::JSON;
using kt::models::TextSource;
using kt::models::detail::SaxParse;

// Hands the text out in pieces of 1 to 16 bytes, their sizes taken from
// `sizes` in turn.
class VaryingPieces : public TextSource {
 public:
  VaryingPieces(std::string_view text, std::string_view sizes) : text_(text), sizes_(sizes) {}
  std::string_view Next() override {
    const auto size = 1 + static_cast<unsigned char>(sizes_[turn_++ % sizes_.size()]) % 16u;
    const std::string_view piece = text_.substr(std::min(at_, text_.size()), size);
    at_ += piece.size();
    return piece;
  }

 private:
  std::string_view text_;
  std::string_view sizes_;
  std::size_t turn_ = 0;
  std::size_t at_ = 0;
};

// Writes every parser event down; an error with its offset, last token and
// the library's full text.
class Recorder {
 public:
  std::string log;

  bool null() { return Add("null"); }
  bool boolean(bool v) { return Add(v ? "true" : "false"); }
  bool number_integer(JSON::number_integer_t v) { return Add("i", std::to_string(v)); }
  bool number_unsigned(JSON::number_unsigned_t v) { return Add("u", std::to_string(v)); }
  bool number_float(JSON::number_float_t, const std::string& text) { return Add("f", text); }
  bool string(std::string& v) { return Add("s", v); }
  bool binary(JSON::binary_t&) { return Add("binary"); }
  bool start_object(std::size_t) { return Add("{"); }
  bool key(std::string& k) { return Add("k", k); }
  bool end_object() { return Add("}"); }
  bool start_array(std::size_t) { return Add("["); }
  bool end_array() { return Add("]"); }
  bool parse_error(std::size_t at, const std::string& last, const JSON::exception& ex) {
    Add("error at ", std::to_string(at));
    Add("last token ", last);
    Add("", ex.what());
    return false;
  }

 private:
  bool Add(std::string_view event, std::string_view value = {}) {
    log.append(event).append("[").append(value).append("]\n");
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > (64 << 10)) return 0;
  // The first byte says how many of the next bytes (one to four) give the
  // sizes of the pieces; the rest is the text.
  const std::size_t sizeBytes = std::min<std::size_t>(1 + data[0] % 4, size - 1);
  if (sizeBytes == 0) return 0;
  const std::string_view sizes = fuzz::AsText(data + 1, sizeBytes);
  const std::string_view text = fuzz::AsText(data + 1 + sizeBytes, size - 1 - sizeBytes);
  Recorder whole;
  const bool wholeOk =
      JSON::sax_parse(text.data(), text.data() + text.size(), &whole, JSON::input_format_t::json, /*strict=*/false);
  Recorder pieces;
  VaryingPieces source(text, sizes);
  const bool piecesOk = SaxParse(source, nullptr, pieces);
  FUZZ_CHECK(wholeOk == piecesOk);
  FUZZ_CHECK(pieces.log == whole.log);
  return 0;
}
