// Header key canonicalisation and query/form encoding.
#include <cctype>
#include <string>

#include "sdk/common/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace sdk::rest {

namespace {

// Rejects bytes from 0x80 up, control characters, the space, DEL and the listed separators.
bool IsTokenByte(unsigned char c) {
  if (c >= 0x80 || c <= 0x20 || c == 0x7f) return false;
  static constexpr std::string_view kSeparators = "\"(),/:;<=>?@[\\]{}";
  return kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Gives "Content-Type" for "content-TYPE". A key with a non-token byte, such as "my key", comes
// back unchanged; an empty key stays empty. Header lookups by literal name rely on this one
// spelling.
std::string CanonicalHeaderKey(std::string_view key) {
  for (unsigned char c : key) {
    if (!IsTokenByte(c)) return std::string(key);
  }
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
              : AsciiLower(c);
    upper = c == '-';
  }
  return out;
}

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A literal "+" becomes "%2B", which
// keeps it apart from the "+" that stands for a space.
std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<std::string> QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%') {
      // Both digits must lie inside the input: "%4" at the end gives -1 here and fails, while
      // "%41" gives 4 and 1, so 4 * 16 + 1 = 65, "A".
      int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        std::string bad(s.substr(i, 3));
        return Fail(sdk::i18n::English("invalid URL escape \"{{.Escape}}\"", {{"Escape", bad}}));
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      // Skips the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// {a: [1, 2], b: [""]} gives "a=1&a=2&b="; a key with an empty list adds nothing.
std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {  // std::map: ascending byte order
    std::string k = QueryEscape(key);
    for (const auto& v : list) {
      // Each pair adds at least "=", so `out` is empty only before the first one.
      if (!out.empty()) out.push_back('&');
      out += k;
      out.push_back('=');
      out += QueryEscape(v);
    }
  }
  return out;
}

}  // namespace sdk::rest
