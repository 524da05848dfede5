/*
 * Feeds JSON text to the nlohmann parser and scans its strings in runs instead of single
 * characters. The lexer pulls characters from the TextReader, which moves through the current
 * piece and asks the source for another once that is used up. Inside a string, the scanner first
 * takes a run of plain characters, then reads one character the usual way to see what ended the
 * run: the closing quote, an escape, a UTF-8 sequence, an error or just the end of a piece. Both
 * sides share the reader's position, so a run that was taken must also be entered in the lexer's
 * own records.
 */
#include "plugin/models/json_reader.h"

#include <array>
#include <cstdint>

#include "plugin/models/codec.h"
#include "sdk/common/words.h"

namespace kt::models::detail {

namespace {

// Characters that a string takes as they are: 0x20..0x7F but '"' and '\'.
constexpr std::array<bool, 256> kPlain = [] {
  // All entries start as false, so control characters and bytes from 0x80 on stay not plain; 0x7F
  // counts as plain.
  std::array<bool, 256> t{};
  for (int c = 0x20; c <= 0x7F; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return t;
}();

// Whether any of the eight bytes of `w` is not plain: below 0x20, '"', '\'
// or from 0x80 on.
bool AnyNotPlain(uint64_t w) {
  // Must flag at least what kPlain rejects: a byte missed here would be skipped with its block of
  // eight and land in the string unchecked.
  return sdk::words::HoldsBelowOrHigh(w, 0x20) || sdk::words::HoldsByte(w, '"') || sdk::words::HoldsByte(w, '\\');
}

}  // namespace

// Steps over blocks of eight while they are wholly plain, then finds the exact end byte by byte.
// For abcdefghij followed by a quote, the first block covers a to h, the byte loop takes i and j,
// and the run is 10 long. The result points into the current piece and is not a copy.
std::string_view TextReader::TakePlain() {
  const char* p = pos_;
  // At least eight bytes must be left, or the load would read past the end of the piece.
  while (end_ - p >= 8) {
    if (AnyNotPlain(sdk::words::Load(p))) break;
    p += 8;
  }
  while (p != end_ && kPlain[static_cast<unsigned char>(*p)]) ++p;
  const std::string_view run(pos_, static_cast<std::size_t>(p - pos_));
  pos_ = p;
  return run;
}

// Called once the current piece is used up. A reader over a whole text has no source, so its end
// is the end of the input.
bool TextReader::Fill() {
  if (source_ == nullptr) return false;
  const std::string_view piece = source_->Next();
  if (piece.empty()) {
    // Forgetting the source makes the end final: later reads return end of file without calling
    // Next again.
    source_ = nullptr;
    pos_ = end_ = nullptr;
    return false;
  }
  // The budget grows before the first character of the piece is handed out, so values decoded from
  // it already have their allowance.
  if (budget_ != nullptr) budget_->AllowMore(piece.size());
  // The piece is read in place, so its memory must stay valid until the source is asked for the
  // next one.
  pos_ = piece.data();
  end_ = piece.data() + piece.size();
  return true;
}

}  // namespace kt::models::detail

namespace {

using Lexer = nlohmann::detail::lexer<kt::models::JSON, kt::models::detail::TextReader>;

// The parser's texts for a control character in a string.
constexpr std::array<const char*, 0x20> kControlCharacter = {
    "invalid string: control character U+0000 (NUL) must be escaped to \\u0000",
    "invalid string: control character U+0001 (SOH) must be escaped to \\u0001",
    "invalid string: control character U+0002 (STX) must be escaped to \\u0002",
    "invalid string: control character U+0003 (ETX) must be escaped to \\u0003",
    "invalid string: control character U+0004 (EOT) must be escaped to \\u0004",
    "invalid string: control character U+0005 (ENQ) must be escaped to \\u0005",
    "invalid string: control character U+0006 (ACK) must be escaped to \\u0006",
    "invalid string: control character U+0007 (BEL) must be escaped to \\u0007",
    "invalid string: control character U+0008 (BS) must be escaped to \\u0008 or \\b",
    "invalid string: control character U+0009 (HT) must be escaped to \\u0009 or \\t",
    "invalid string: control character U+000A (LF) must be escaped to \\u000A or \\n",
    "invalid string: control character U+000B (VT) must be escaped to \\u000B",
    "invalid string: control character U+000C (FF) must be escaped to \\u000C or \\f",
    "invalid string: control character U+000D (CR) must be escaped to \\u000D or \\r",
    "invalid string: control character U+000E (SO) must be escaped to \\u000E",
    "invalid string: control character U+000F (SI) must be escaped to \\u000F",
    "invalid string: control character U+0010 (DLE) must be escaped to \\u0010",
    "invalid string: control character U+0011 (DC1) must be escaped to \\u0011",
    "invalid string: control character U+0012 (DC2) must be escaped to \\u0012",
    "invalid string: control character U+0013 (DC3) must be escaped to \\u0013",
    "invalid string: control character U+0014 (DC4) must be escaped to \\u0014",
    "invalid string: control character U+0015 (NAK) must be escaped to \\u0015",
    "invalid string: control character U+0016 (SYN) must be escaped to \\u0016",
    "invalid string: control character U+0017 (ETB) must be escaped to \\u0017",
    "invalid string: control character U+0018 (CAN) must be escaped to \\u0018",
    "invalid string: control character U+0019 (EM) must be escaped to \\u0019",
    "invalid string: control character U+001A (SUB) must be escaped to \\u001A",
    "invalid string: control character U+001B (ESC) must be escaped to \\u001B",
    "invalid string: control character U+001C (FS) must be escaped to \\u001C",
    "invalid string: control character U+001D (GS) must be escaped to \\u001D",
    "invalid string: control character U+001E (RS) must be escaped to \\u001E",
    "invalid string: control character U+001F (US) must be escaped to \\u001F",
};

constexpr const char* kBadUnicodeEscape = "invalid string: '\\u' must be followed by 4 hex digits";
constexpr const char* kLoneHighSurrogate =
    "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
constexpr const char* kLoneLowSurrogate = "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF";

}  // namespace

// The string scanner of the lexer for this reader: the same tokens, values,
// positions, error texts and "last read" text as the library's own scanner,
// which looks at every character on its own. A run of plain characters is
// read, recorded and appended in one step; every other character takes the
// library's path (its checks of UTF-8 sequences and \u escapes are reused).
template <>
Lexer::token_type Lexer::scan_string() {
  reset();  // the opening quote was read
  while (true) {
    // A character that was pushed back has to come out of get() first; taking a run before it
    // would swap their order.
    if (!next_unget) {
      const std::string_view run = ia.TakePlain();
      if (!run.empty()) {
        // token_buffer collects the decoded value, token_string the raw text quoted in error
        // messages. For an escape such as \n the first gets one line feed and the second the two
        // characters as written.
        token_buffer.append(run.data(), run.size());
        token_string.insert(token_string.end(), run.begin(), run.end());
        position.chars_read_total += run.size();
        position.chars_read_current_line += run.size();  // a plain run holds no line feed
        // Leaves current at the last character read, as if get() had delivered the run one by one.
        current = std::char_traits<char>::to_int_type(run.back());
      }
    }
    const char_int_type c = get();
    // End of file is a negative value, so it must be tested before the check for control
    // characters, which would use it as an index.
    if (c == std::char_traits<char>::eof()) {
      error_message = "invalid string: missing closing quote";
      return token_type::parse_error;
    }
    if (c < 0x20) {
      error_message = kControlCharacter[static_cast<std::size_t>(c)];
      return token_type::parse_error;
    }
    if (c == '"') return token_type::value_string;
    // A plain character gets here when a piece ended inside the string. With the pieces "ab and
    // cd", the run is ab, get() fetches the new piece and returns c, which is added here, and the
    // next run is d.
    if (c < 0x80 && c != '\\') {
      add(c);
      continue;
    }
    if (c == '\\') {
      switch (get()) {
        case '"': add('"'); break;
        case '\\': add('\\'); break;
        case '/': add('/'); break;
        case 'b': add('\b'); break;
        case 'f': add('\f'); break;
        case 'n': add('\n'); break;
        case 'r': add('\r'); break;
        case 't': add('\t'); break;
        case 'u': {
          const int first = get_codepoint();
          int codepoint = first;
          if (first == -1) {
            error_message = kBadUnicodeEscape;
            return token_type::parse_error;
          }
          // A code point above U+FFFF is written as two escapes, so a high half must be followed
          // at once by a backslash, a u and a low half.
          if (0xD800 <= first && first <= 0xDBFF) {
            if (!(get() == '\\' && get() == 'u')) {
              error_message = kLoneHighSurrogate;
              return token_type::parse_error;
            }
            const int second = get_codepoint();
            if (second == -1) {
              error_message = kBadUnicodeEscape;
              return token_type::parse_error;
            }
            if (!(0xDC00 <= second && second <= 0xDFFF)) {
              error_message = kLoneHighSurrogate;
              return token_type::parse_error;
            }
            // Joins the halves and removes both range starts in one subtraction. For D83D and
            // DE00: 0x360F400 + 0xDE00 - 0x35FDC00 = 0x1F600.
            codepoint = static_cast<int>((static_cast<unsigned>(first) << 10u) + static_cast<unsigned>(second) -
                                         0x35FDC00u);
          } else if (0xDC00 <= first && first <= 0xDFFF) {
            // A low half that follows a high one was consumed above, so one seen here stands
            // alone.
            error_message = kLoneLowSurrogate;
            return token_type::parse_error;
          }
          const auto cp = static_cast<unsigned>(codepoint);
          if (cp < 0x80) {
            add(static_cast<char_int_type>(cp));
          } else if (cp <= 0x7FF) {
            // For U+00E9 this gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            add(static_cast<char_int_type>(0xC0u | (cp >> 6u)));
            add(static_cast<char_int_type>(0x80u | (cp & 0x3Fu)));
          } else if (cp <= 0xFFFF) {
            add(static_cast<char_int_type>(0xE0u | (cp >> 12u)));
            add(static_cast<char_int_type>(0x80u | ((cp >> 6u) & 0x3Fu)));
            add(static_cast<char_int_type>(0x80u | (cp & 0x3Fu)));
          } else {
            // For U+1F600 the four bytes are F0 9F 98 80.
            add(static_cast<char_int_type>(0xF0u | (cp >> 18u)));
            add(static_cast<char_int_type>(0x80u | ((cp >> 12u) & 0x3Fu)));
            add(static_cast<char_int_type>(0x80u | ((cp >> 6u) & 0x3Fu)));
            add(static_cast<char_int_type>(0x80u | (cp & 0x3Fu)));
          }
          break;
        }
        default:
          // Also reached when the text ends right after the backslash.
          error_message = "invalid string: forbidden character after backslash";
          return token_type::parse_error;
      }
      continue;
    }
    // A byte from 0x80 on starts a UTF-8 sequence (or is ill-formed).
    bool formed = false;
    // Each pair is the allowed range of one following byte; next_byte_in_range adds the lead byte
    // and those that fit. C0 and C1 could start only overlong forms and fall through to the error.
    if (c >= 0xC2 && c <= 0xDF) {
      formed = next_byte_in_range({0x80, 0xBF});
    } else if (c == 0xE0) {
      // A second byte below 0xA0 would be an overlong form of a shorter sequence.
      formed = next_byte_in_range({0xA0, 0xBF, 0x80, 0xBF});
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      formed = next_byte_in_range({0x80, 0xBF, 0x80, 0xBF});
    } else if (c == 0xED) {
      // The limit 0x9F keeps out the surrogates U+D800 to U+DFFF.
      formed = next_byte_in_range({0x80, 0x9F, 0x80, 0xBF});
    } else if (c == 0xF0) {
      formed = next_byte_in_range({0x90, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
    } else if (c >= 0xF1 && c <= 0xF3) {
      formed = next_byte_in_range({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
    } else if (c == 0xF4) {
      // The limit 0x8F ends the range at U+10FFFF.
      formed = next_byte_in_range({0x80, 0x8F, 0x80, 0xBF, 0x80, 0xBF});
    } else {
      error_message = "invalid string: ill-formed UTF-8 byte";
    }
    // The error text is already set, either just above or by next_byte_in_range.
    if (!formed) return token_type::parse_error;
  }
}
