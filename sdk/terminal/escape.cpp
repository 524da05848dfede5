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

// "\xHH" for a byte, "\uHHHH" for a code point.
void AppendEscape(std::string& out, char kind, unsigned value) {
  out += '\\';
  out += kind;
  if (kind == 'u') {
    out += kHex[(value >> 12) & 15];
    out += kHex[(value >> 8) & 15];
  }
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

// Characters that change how the text around them is shown without showing
// themselves: the C1 controls, the bidirectional marks, embeddings,
// overrides and isolates (which can make a line read other than it is
// stored), and the invisible zero-width space, word joiner and byte order
// mark. The zero-width joiner and non-joiner stay: scripts and emoji need them.
bool IsHidden(utf8proc_int32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200b || cp == 0x200e || cp == 0x200f ||
         (cp >= 0x202a && cp <= 0x202e) || cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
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
      if (seq > 0 && !IsHidden(cp)) keep = seq;
    }
    if (keep > 0) {
      i += keep;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (seq > 0) {
      AppendEscape(out, 'u', static_cast<unsigned>(cp));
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
