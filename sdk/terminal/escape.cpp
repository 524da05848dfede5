#include "sdk/terminal/escape.h"

#include <utf8proc.h>

#include "sdk/terminal/color.h"
#include "sdk/terminal/width.h"

namespace sdk::terminal {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Code point and length of the UTF-8 sequence at text[i]; length 0 when the
// byte does not start a well-formed sequence.
std::size_t Decode(std::string_view text, std::size_t i, utf8proc_int32_t& cp) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i);
  const utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void AppendEscape(std::string& out, char kind, unsigned value) {
  out += '\\';
  out += kind;
  if (kind == 'u') out += "00";
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

}  // namespace

std::string EscapeControls(std::string_view text, EscapeOptions options) {
  std::size_t i = PrintableASCIIPrefix(text);
  if (i == text.size()) return std::string(text);  // most texts
  const bool colorsOn = options.keepColors && ColorsEnabled();
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;  // start of the bytes not copied yet
  while (i < text.size()) {
    i += PrintableASCIIPrefix(text.substr(i));
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t keep = 0;  // bytes at i that stay as they are
    utf8proc_int32_t cp = 0;
    std::size_t seq = 0;
    if ((c >= 0x20 && c < 0x7f) || (c == '\n' && options.keepLineFeeds)) {
      keep = 1;
    } else if (c == 0x1b && colorsOn) {
      keep = OwnColorSequenceLength(text.substr(i));
    } else if (c >= 0x80) {
      seq = Decode(text, i, cp);
      if (seq > 0 && cp > 0x9f) keep = seq;
    }
    if (keep > 0) {
      i += keep;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (seq > 0) {
      AppendEscape(out, 'u', static_cast<unsigned>(cp));  // a C1 control character
      i += seq;
    } else {
      AppendEscape(out, 'x', c);
      ++i;
    }
    run = i;
  }
  out.append(text.substr(run));
  return out;
}

}  // namespace sdk::terminal
