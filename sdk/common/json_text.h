// JSON text as the host and the services expect it.
#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sdk::json {

// Writes <, > and & as \u003c, \u003e, \u0026 and the line and paragraph
// separators as \u2028, \u2029 (safe to embed in HTML and scripts).
std::string EscapeHTML(std::string text);

// Dumps a value (indent < 0: compact) with invalid UTF-8 replaced by U+FFFD and
// the escapes of EscapeHTML applied; no final line break.
std::string Dump(const nlohmann::ordered_json& value, int indent = -1);
std::string Dump(const nlohmann::json& value, int indent = -1);

// Appends `text` as a JSON string, quoted and escaped exactly as Dump writes a
// string value (so a writer can produce text without building a document).
void AppendQuoted(std::string& out, std::string_view text);

namespace detail {

// Bytes that a text cannot carry as they are: control characters, the quote,
// the backslash, and <, > and &; and bytes that start a multi-byte sequence.
inline constexpr auto kSpecial = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 2;
  return t;
}();

// Length of the well-formed UTF-8 sequence at s[i], or 0.
inline std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  const std::size_t left = s.size() - i;
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < left && b(k) >= lo && b(k) <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

}  // namespace detail

// Appends valid UTF-8 `s` as a JSON string: the quote, the backslash and
// control characters escaped as the JSON library writes them, <, > and & as
// \u003c, \u003e, \u0026, and with `lineSeparators` also U+2028 and U+2029.
// Returns false and leaves `out` as it was when `s` is not valid UTF-8: the
// caller decides how broken sequences are replaced. `Out` is a std::string or
// anything with its +=, append, size and resize.
template <class Out>
bool AppendQuotedUTF8(Out& out, std::string_view s, bool lineSeparators) {
  const std::size_t mark = out.size();
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char kind = detail::kSpecial[c];
    if (kind == 0) {
      ++i;
      continue;
    }
    if (kind == 2) {
      const std::size_t n = detail::SequenceLength(s, i);
      if (n == 0) {
        out.resize(mark);
        return false;
      }
      if (lineSeparators && n == 3 && c == 0xE2 && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
        out.append(s.data() + run, i - run);
        out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        run = i + 3;
      }
      i += n;
      continue;
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, sizeof esc);
      }
    }
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
  return true;
}

}  // namespace sdk::json
