// The record decoder's reader takes runs of plain string characters whole;
// it must read every text exactly as the JSON library reads it on its own:
// the same document, or the same error with the same position and text,
// whole and in pieces of varying sizes.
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
using kt::models::detail::TextReader;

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

// Builds the document from the parser's events; an error is thrown with the
// offset and the last token the parser reported with it.
class Builder : public nlohmann::detail::json_sax_dom_parser<JSON> {
 public:
  using json_sax_dom_parser::json_sax_dom_parser;
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& last, const Exception& ex) {
    where = std::to_string(at) + " after '" + last + "': ";
    return json_sax_dom_parser::parse_error(at, last, ex);
  }
  std::string where;
};

// The document the parser's events build, or the error it reports.
template <class Parse>
std::string Outcome(Parse parse) {
  JSON doc;
  Builder sax(doc, /*allow_exceptions_=*/true);
  try {
    if (!parse(sax)) return "failed";
  } catch (const nlohmann::detail::exception& e) {
    return "error at " + sax.where + e.what();
  }
  return "ok: " + doc.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > (64 << 10)) return 0;
  // The first byte says how many of the next bytes (one to four) give the
  // sizes of the pieces; the rest is the text.
  const std::size_t sizeBytes = std::min<std::size_t>(1 + data[0] % 4, size - 1);
  if (sizeBytes == 0) return 0;
  const std::string_view sizes = fuzz::AsText(data + 1, sizeBytes);
  const std::string_view text = fuzz::AsText(data + 1 + sizeBytes, size - 1 - sizeBytes);
  // Deep nesting is the parser's own matter (and the dump recurses).
  if (fuzz::Count(text, "[") + fuzz::Count(text, "{") > 200) return 0;
  for (const bool strict : {false, true}) {
    const std::string want = Outcome([&](auto& sax) {
      return JSON::sax_parse(text.data(), text.data() + text.size(), &sax, nlohmann::json::input_format_t::json,
                             strict);
    });
    FUZZ_CHECK(Outcome([&](auto& sax) { return SaxParse(TextReader(text), sax, strict); }) == want);
    if (!strict) {
      VaryingPieces source(text, sizes);
      FUZZ_CHECK(Outcome([&](auto& sax) { return SaxParse(TextReader(source, nullptr), sax, false); }) == want);
    }
  }
  return 0;
}
