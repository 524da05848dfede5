#include "sdk/common/json_text.h"


namespace sdk::json {

std::string EscapeHTML(std::string text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips the other two bytes of the separator; the loop's own ++i steps past the first, so E2
      // 80 A8 is consumed whole.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Dump(const nlohmann::ordered_json& value, int indent) {
  return EscapeHTML(value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string Dump(const nlohmann::json& value, int indent) {
  return EscapeHTML(value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
}

void AppendQuoted(std::string& out, std::string_view text) {
  // Invalid UTF-8 is rare enough to take the document writer's path, which
  // decides how each broken sequence is replaced.
  if (!AppendQuotedUTF8(out, text, true)) out += Dump(nlohmann::json(std::string(text)));
}

}  // namespace sdk::json
