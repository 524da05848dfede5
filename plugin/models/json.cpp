#include "plugin/models/json.h"

#include <string>

#include "plugin/models/codec.h"

namespace kt::models {

namespace {

// Writes <, > and & as \u003c, \u003e and \u0026. These characters never
// occur in JSON syntax outside texts, so escaping them in the dumped text
// escapes exactly the ones inside texts and keys.
std::string EscapeMarkup(std::string text) {
  std::size_t special = 0;
  for (char c : text) special += c == '<' || c == '>' || c == '&';
  if (special == 0) return text;
  std::string out;
  out.reserve(text.size() + 5 * special);
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

sdk::Result<JSON> ParseJSON(std::string_view text, bool allowTrailing) {
  JSON root;
  if (auto st = detail::DecodeText(text, root, allowTrailing, "JSON"); !st) return std::unexpected(st.error());
  return root;
}

std::string Dump(const JSON& value, int indent) {
  return EscapeMarkup(value.dump(indent, ' ', false, JSON::error_handler_t::replace));
}

}  // namespace kt::models
