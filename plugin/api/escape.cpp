/*
 * Percent-encodes text one byte at a time. The public functions share one loop and pass it
 * different rules for which bytes stay, so a multi-byte UTF-8 character becomes one "%XX" for each
 * of its bytes.
 */
#include "plugin/api/escape.h"

namespace kt::api {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

template <class Keep>
std::string Escape(std::string_view in, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size());
  // The byte must be unsigned: a negative char would make c >> 4 index before kHex. Byte 0xE9
  // splits into 14 and 9, giving "%E9".
  for (unsigned char c : in) {
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string EscapeValue(std::string_view value) {
  // A segment of only dots would name the current or the parent folder.
  if (value == ".") return "%2E";
  if (value == "..") return "%2E%2E";
  return Escape(value, Unreserved);
}

std::string EscapeSearchOption(std::string_view text) {
  return Escape(text, [](unsigned char c) {
    return Unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
  });
}

std::string EscapeSearchText(std::string_view text) {
  return Escape(text, [](unsigned char c) { return Unreserved(c) || c == '$' || c == ':' || c == '@'; });
}

}  // namespace kt::api
