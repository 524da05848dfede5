// The record decoder's reader must read every text exactly as the JSON
// library reads the whole text at once: the same events, or the same error
// with the same position, last token and text, whole (strict or not) and in
// pieces of varying sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "plugin/models/json_reader.h"
#include "tests/support/sax_recorder.h"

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

using Recorder = testsupport::SaxRecorder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > (64 << 10)) return 0;
  // The first byte says how many of the next bytes (one to four) give the
  // sizes of the pieces; the rest is the text.
  const std::size_t sizeBytes = std::min<std::size_t>(1 + data[0] % 4, size - 1);
  if (sizeBytes == 0) return 0;
  const std::string_view sizes = fuzz::AsText(data + 1, sizeBytes);
  const std::string_view text = fuzz::AsText(data + 1 + sizeBytes, size - 1 - sizeBytes);
  for (const bool strict : {false, true}) {
    Recorder library;
    const bool libraryOk =
        JSON::sax_parse(text.data(), text.data() + text.size(), &library, JSON::input_format_t::json, strict);
    Recorder ours;
    const bool oursOk = SaxParse(text, ours, strict);
    FUZZ_CHECK(oursOk == libraryOk);
    FUZZ_CHECK(ours.log == library.log);
  }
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
