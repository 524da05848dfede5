/*
 * Splits JSON text into tokens, one per Scan, from a single string or from pieces pulled out of a
 * TextSource. All bytes pass through Get, which calls Refill at the end of a piece and keeps the
 * counters used in messages; only ScanString also moves ahead by itself, over runs of plain bytes.
 * Scan picks the token by its first byte, and the string and number scanners leave their result in
 * buffer_ or in the numeric members, so a caller must take it before the next Scan. A failed scan
 * sets error_ and returns ParseError, which Unexpected turns into a message in the style of
 * nlohmann::json.
 */
#include "plugin/models/json_reader.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "plugin/models/codec.h"
#include "sdk/common/words.h"

namespace kt::models::detail {

namespace {

// Get returns bytes as 0 to 255, so -1 cannot be confused with a byte of the text, not even 0xFF.
constexpr int kEnd = -1;

// Bytes that stand for themselves inside a string: U+0020 to U+007F except
// the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c <= 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Whether eight bytes hold one that is not plain (see kPlain).
bool EndsPlainRun(std::uint64_t w) {
  // Must report each byte that kPlain rejects, or ScanString would copy it unchecked. Reporting
  // too much would only cost time, because the byte loop after it tests again with kPlain.
  return sdk::words::HoldsBelowOrHigh(w, 0x20) || sdk::words::HoldsByte(w, '"') || sdk::words::HoldsByte(w, '\\');
}

// Indexed by the control character itself, so the entries must stay in byte order from 0x00 to
// 0x1F.
constexpr std::array<const char*, 32> kControlErrors = {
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

// Names a token for Unexpected. The three number tokens share one text. LiteralOrValue is not
// returned by Scan; it only describes what was expected.
const char* TokenName(Lexer::Token t) {
  using Token = Lexer::Token;
  switch (t) {
    case Token::Uninitialized: return "<uninitialized>";
    case Token::True: return "true literal";
    case Token::False: return "false literal";
    case Token::Null: return "null literal";
    case Token::String: return "string literal";
    case Token::Unsigned:
    case Token::Integer:
    case Token::Float: return "number literal";
    case Token::BeginArray: return "'['";
    case Token::BeginObject: return "'{'";
    case Token::EndArray: return "']'";
    case Token::EndObject: return "'}'";
    case Token::NameSeparator: return "':'";
    case Token::ValueSeparator: return "','";
    case Token::ParseError: return "<parse error>";
    case Token::EndOfInput: return "end of input";
    case Token::LiteralOrValue: return "'[', '{', or a literal";
  }
  return "unknown token";
}

// strtod expects the decimal point of the current C locale, which need not be the '.' of JSON. The
// lexer asks once, at construction, so the locale has to stay the same while it scans.
char DecimalPoint() {
  const std::lconv* conv = std::localeconv();
  return conv == nullptr || conv->decimal_point == nullptr ? '.' : *conv->decimal_point;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Keeps pointers into the text without copying it, so the text must outlive the lexer.
Lexer::Lexer(std::string_view text)
    : p_(text.data()), end_(text.data() + text.size()), mark_(text.data()), decimalPoint_(DecimalPoint()) {}

// Fetches nothing yet; the first piece is pulled when Get runs out of bytes. The source is held by
// pointer and must outlive the scanning; budget may be null.
Lexer::Lexer(TextSource& source, Decoder* budget)
    : source_(&source), budget_(budget), decimalPoint_(DecimalPoint()) {}

// Moves on to the next piece and returns its first byte, already consumed, or kEnd. Without a
// source, or once the source has ended, it keeps returning kEnd.
int Lexer::Refill() {
  if (source_ == nullptr) return kEnd;
  // Bytes since mark_ are saved before Next is called, so the old piece is not read afterwards. A
  // string cut as "ab | cd" thus still appears whole in an error message.
  if (mark_ != end_) carry_.append(mark_, static_cast<std::size_t>(end_ - mark_));
  const std::string_view piece = source_->Next();
  if (piece.empty()) {
    // Dropping the source means Next is not called again after the end. Emptying the range from
    // mark_ to p_ keeps RawLastRead from adding bytes that are already in carry_.
    source_ = nullptr;
    mark_ = p_ = end_;
    return kEnd;
  }
  // A stream's total length is not known at the start, so the budget is told the size of each
  // piece as it arrives.
  if (budget_ != nullptr) budget_->AllowMore(piece.size());
  p_ = mark_ = piece.data();
  end_ = p_ + piece.size();
  return static_cast<unsigned char>(*p_++);
}

// Reads one byte into current_ and counts it. The end of input is counted like a byte too, which
// Unget reverses in the same way.
int Lexer::Get() {
  ++total_;
  ++column_;
  if (unget_) {
    unget_ = false;
  } else if (p_ != end_) {
    current_ = static_cast<unsigned char>(*p_++);
  } else {
    current_ = Refill();
  }
  if (current_ == '\n') {
    ++lines_;
    column_ = 0;
  }
  return current_;
}

// The next Get reads the current byte again; an unread line feed leaves the
// column at 0, as the library's reader does.
void Lexer::Unget() {
  // Only one byte can be unread, since it is kept in current_ and p_ does not move. This is why
  // unreading works even when the byte was the first of a new piece, or was kEnd.
  unget_ = true;
  --total_;
  if (column_ == 0) {
    if (lines_ > 0) --lines_;
  } else {
    --column_;
  }
}

// A string or number begins with the current byte.
void Lexer::Reset() {
  buffer_.clear();
  carry_.clear();
  // The current byte was already consumed and sits just before p_. This holds after a Refill as
  // well, which returns with p_ one past the start of the piece.
  mark_ = p_ - 1;
}

// Joins the part saved from earlier pieces with the part in the current one. Literals and
// punctuation do not call Reset, so the result can reach back to the start of the last string or
// number.
std::string Lexer::RawLastRead() const {
  std::string raw = carry_;
  if (p_ != mark_) raw.append(mark_, static_cast<std::size_t>(p_ - mark_));
  // An unread byte still lies before p_ and must not be shown as read. The end of input added no
  // byte, so nothing is removed for it.
  if (unget_ && current_ != kEnd && !raw.empty()) raw.pop_back();
  return raw;
}

std::string Lexer::LastRead() const {
  std::string shown;
  for (const char c : RawLastRead()) {
    if (static_cast<unsigned char>(c) <= 0x1F) {
      // Eight characters and the terminating NUL: a tab becomes <U+0009>.
      std::array<char, 9> code{};
      std::snprintf(code.data(), code.size(), "<U+%.4X>", static_cast<unsigned char>(c));
      shown += code.data();
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

ReadError Lexer::Unexpected(Token last, Token expected, std::string_view context) const {
  std::string text = "[json.exception.parse_error.101] parse error at line " + std::to_string(lines_ + 1) +
                     ", column " + std::to_string(column_) + ": syntax error ";
  if (!context.empty()) text.append("while parsing ").append(context).append(" ");
  text += "- ";
  if (last == Token::ParseError) {
    text.append(error_).append("; last read: '").append(LastRead()).append("'");
  } else {
    text.append("unexpected ").append(TokenName(last));
  }
  if (expected != Token::Uninitialized) text.append("; expected ").append(TokenName(expected));
  return ReadError(std::move(text));
}

ReadError Lexer::NumberOverflow() const {
  return ReadError("[json.exception.out_of_range.406] number overflow parsing '" + LastRead() + "'");
}

bool Lexer::SkipBom() {
  // The three reads run in order and stop at the first mismatch. If the first byte is not 0xEF it
  // is unread, so that Scan sees it as ordinary text.
  if (Get() == 0xEF) return Get() == 0xBB && Get() == 0xBF;
  Unget();
  return true;
}

void Lexer::SkipWhitespace() {
  do {
    Get();
  } while (current_ == ' ' || current_ == '\t' || current_ == '\n' || current_ == '\r');
}

Lexer::Token Lexer::Scan() {
  // total_ is 0 only before the first byte is taken, so a byte order mark is accepted at the start
  // and nowhere else.
  if (total_ == 0 && !SkipBom()) {
    error_ = "invalid BOM; must be 0xEF 0xBB 0xBF if given";
    return Token::ParseError;
  }
  SkipWhitespace();
  switch (current_) {
    case '[': return Token::BeginArray;
    case ']': return Token::EndArray;
    case '{': return Token::BeginObject;
    case '}': return Token::EndObject;
    case ':': return Token::NameSeparator;
    case ',': return Token::ValueSeparator;
    case 't': return ScanLiteral("true", Token::True);
    case 'f': return ScanLiteral("false", Token::False);
    case 'n': return ScanLiteral("null", Token::Null);
    case '"': return ScanString();
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return ScanNumber();
    // A NUL byte outside a string ends the input just as the real end does.
    case '\0':
    case kEnd: return Token::EndOfInput;
    default: error_ = "invalid literal"; return Token::ParseError;
  }
}

// Starts at index 1 because Scan has already matched the first letter. The byte after the literal
// is not examined: "truex" gives True, and the next Scan fails at the x.
Lexer::Token Lexer::ScanLiteral(std::string_view literal, Token token) {
  for (std::size_t i = 1; i < literal.size(); ++i) {
    if (Get() != static_cast<unsigned char>(literal[i])) {
      error_ = "invalid literal";
      return Token::ParseError;
    }
  }
  return token;
}

// The code unit of the four hex digits after "\u", or -1.
int Lexer::Codepoint() {
  int codepoint = 0;
  // Each digit lands in its own four bits: "00e9" gives 0xE0 + 0x9 = 0xE9. The end of input is not
  // a hex digit and so also yields -1.
  for (const int shift : {12, 8, 4, 0}) {
    const int c = Get();
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return -1;
    }
    codepoint += digit << shift;
  }
  return codepoint;
}

// The current byte begins a sequence whose following bytes must lie in the
// given inclusive ranges, one pair per byte.
bool Lexer::NextBytesInRange(std::initializer_list<int> ranges) {
  buffer_.push_back(static_cast<char>(current_));
  for (const int* r = ranges.begin(); r != ranges.end(); r += 2) {
    const int c = Get();
    // kEnd lies below each lower bound, so a sequence cut off by the end of the text fails here
    // too.
    if (c < r[0] || c > r[1]) {
      error_ = "invalid string: ill-formed UTF-8 byte";
      return false;
    }
    buffer_.push_back(static_cast<char>(c));
  }
  return true;
}

// Called with the opening quote as the current byte. Collects the unescaped text as UTF-8 in
// buffer_ and consumes the closing quote.
Lexer::Token Lexer::ScanString() {
  Reset();
  while (true) {
    // A run of plain bytes is taken at once; it holds no line feed.
    const char* run = p_;
    // With a byte unread, p_ would already be past it and the run would skip it. Whole words are
    // tested while eight bytes remain, then single bytes find the exact end: for hello world" the
    // first step takes 8 bytes, the second 3, stopping at the quote.
    if (!unget_) {
      while (end_ - run >= 8 && !EndsPlainRun(sdk::words::Load(run))) run += 8;
      while (run != end_ && kPlain[static_cast<unsigned char>(*run)]) ++run;
    }
    // The counters advance as if each byte had gone through Get, which keeps the columns in
    // messages right.
    if (run != p_) {
      const auto n = static_cast<std::size_t>(run - p_);
      buffer_.append(p_, n);
      total_ += n;
      column_ += n;
      p_ = run;
    }
    const int c = Get();
    // Has to come before the control character test: kEnd is also below 0x20 and would index
    // outside kControlErrors.
    if (c == kEnd) {
      error_ = "invalid string: missing closing quote";
      return Token::ParseError;
    }
    if (c == '"') return Token::String;
    if (c < 0x20) {
      error_ = kControlErrors[static_cast<std::size_t>(c)];
      return Token::ParseError;
    }
    if (c < 0x80) {
      if (c != '\\') {
        // A plain byte gets here when Get had to refill, because the run above ended with the old
        // piece and could not see the first byte of the new one.
        buffer_.push_back(static_cast<char>(c));
        continue;
      }
      switch (Get()) {
        case '"': buffer_.push_back('"'); break;
        case '\\': buffer_.push_back('\\'); break;
        case '/': buffer_.push_back('/'); break;
        case 'b': buffer_.push_back('\b'); break;
        case 'f': buffer_.push_back('\f'); break;
        case 'n': buffer_.push_back('\n'); break;
        case 'r': buffer_.push_back('\r'); break;
        case 't': buffer_.push_back('\t'); break;
        case 'u': {
          const int first = Codepoint();
          if (first == -1) {
            error_ = "invalid string: '\\u' must be followed by 4 hex digits";
            return Token::ParseError;
          }
          int codepoint = first;
          if (first >= 0xD800 && first <= 0xDBFF) {
            if (Get() != '\\' || Get() != 'u') {
              error_ = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
              return Token::ParseError;
            }
            const int second = Codepoint();
            if (second == -1) {
              error_ = "invalid string: '\\u' must be followed by 4 hex digits";
              return Token::ParseError;
            }
            if (second < 0xDC00 || second > 0xDFFF) {
              error_ = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
              return Token::ParseError;
            }
            codepoint = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
          } else if (first >= 0xDC00 && first <= 0xDFFF) {
            error_ = "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF";
            return Token::ParseError;
          }
          const auto u = static_cast<unsigned>(codepoint);
          // Encodes the code point in one to four UTF-8 bytes. U+00E9 takes two: 0xC0 | 3 = 0xC3
          // and 0x80 | 0x29 = 0xA9. Surrogates have been combined or rejected by now, so none is
          // encoded by itself.
          if (u < 0x80) {
            buffer_.push_back(static_cast<char>(u));
          } else if (u <= 0x7FF) {
            buffer_.push_back(static_cast<char>(0xC0u | (u >> 6)));
            buffer_.push_back(static_cast<char>(0x80u | (u & 0x3Fu)));
          } else if (u <= 0xFFFF) {
            buffer_.push_back(static_cast<char>(0xE0u | (u >> 12)));
            buffer_.push_back(static_cast<char>(0x80u | ((u >> 6) & 0x3Fu)));
            buffer_.push_back(static_cast<char>(0x80u | (u & 0x3Fu)));
          } else {
            buffer_.push_back(static_cast<char>(0xF0u | (u >> 18)));
            buffer_.push_back(static_cast<char>(0x80u | ((u >> 12) & 0x3Fu)));
            buffer_.push_back(static_cast<char>(0x80u | ((u >> 6) & 0x3Fu)));
            buffer_.push_back(static_cast<char>(0x80u | (u & 0x3Fu)));
          }
          break;
        }
        default: error_ = "invalid string: forbidden character after backslash"; return Token::ParseError;
      }
      continue;
    }
    // UTF-8 sequences of two to four bytes, as RFC 3629 defines them.
    bool ok;
    // The narrower second-byte ranges matter: after E0 and F0 they rule out overlong forms, after
    // ED the surrogates, and after F4 values above U+10FFFF. Stray continuation bytes, C0, C1 and
    // F5 upwards match no branch and are rejected.
    if (c >= 0xC2 && c <= 0xDF) {
      ok = NextBytesInRange({0x80, 0xBF});
    } else if (c == 0xE0) {
      ok = NextBytesInRange({0xA0, 0xBF, 0x80, 0xBF});
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      ok = NextBytesInRange({0x80, 0xBF, 0x80, 0xBF});
    } else if (c == 0xED) {
      ok = NextBytesInRange({0x80, 0x9F, 0x80, 0xBF});
    } else if (c == 0xF0) {
      ok = NextBytesInRange({0x90, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
    } else if (c >= 0xF1 && c <= 0xF3) {
      ok = NextBytesInRange({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
    } else if (c == 0xF4) {
      ok = NextBytesInRange({0x80, 0x8F, 0x80, 0xBF, 0x80, 0xBF});
    } else {
      error_ = "invalid string: ill-formed UTF-8 byte";
      return Token::ParseError;
    }
    if (!ok) return Token::ParseError;
  }
}

// Copies the number into buffer_ while checking its grammar, then converts the copy. The type
// starts as Unsigned; a minus sign makes it Integer, and a fraction or exponent makes it Float, so
// "-0" is the Integer 0.
Lexer::Token Lexer::ScanNumber() {
  Reset();
  Token type = Token::Unsigned;
  auto add = [&](int c) { buffer_.push_back(static_cast<char>(c)); };
  // The states of the number grammar of RFC 8259.
  enum class State { Minus, Zero, Digits, Fraction1, Fraction, Exponent, Sign, ExponentDigits, Done };
  State state;
  add(current_);
  if (current_ == '-') {
    state = State::Minus;
  } else if (current_ == '0') {
    state = State::Zero;
  } else {
    state = State::Digits;
  }
  while (state != State::Done) {
    switch (state) {
      case State::Minus:
        type = Token::Integer;
        if (Get() == '0') {
          add(current_);
          state = State::Zero;
        } else if (IsDigit(current_)) {
          add(current_);
          state = State::Digits;
        } else {
          error_ = "invalid number; expected digit after '-'";
          return Token::ParseError;
        }
        break;
      case State::Zero:
      case State::Digits:
        // Zero and Digits differ only in whether another digit may follow. For "01" the number
        // ends after the 0, and the next Scan starts a new number at the 1.
        if (Get() == '.') {
          // Written with the locale's decimal point so that strtod reads past it. Error messages
          // still show the original '.', because LastRead takes its text from the input and not
          // from buffer_.
          add(decimalPoint_);
          state = State::Fraction1;
        } else if (current_ == 'e' || current_ == 'E') {
          add(current_);
          state = State::Exponent;
        } else if (state == State::Digits && IsDigit(current_)) {
          add(current_);
        } else {
          state = State::Done;
        }
        break;
      case State::Fraction1:
        type = Token::Float;
        if (!IsDigit(Get())) {
          error_ = "invalid number; expected digit after '.'";
          return Token::ParseError;
        }
        add(current_);
        state = State::Fraction;
        break;
      case State::Fraction:
        if (IsDigit(Get())) {
          add(current_);
        } else if (current_ == 'e' || current_ == 'E') {
          add(current_);
          state = State::Exponent;
        } else {
          state = State::Done;
        }
        break;
      case State::Exponent:
        type = Token::Float;
        // Get must run first, since the second comparison looks at the byte it has just stored in
        // current_.
        if (Get() == '+' || current_ == '-') {
          add(current_);
          state = State::Sign;
        } else if (IsDigit(current_)) {
          add(current_);
          state = State::ExponentDigits;
        } else {
          error_ = "invalid number; expected '+', '-', or digit after exponent";
          return Token::ParseError;
        }
        break;
      case State::Sign:
        if (!IsDigit(Get())) {
          error_ = "invalid number; expected digit after exponent sign";
          return Token::ParseError;
        }
        add(current_);
        state = State::ExponentDigits;
        break;
      case State::ExponentDigits:
        if (IsDigit(Get())) {
          add(current_);
        } else {
          state = State::Done;
        }
        break;
      case State::Done: break;
    }
  }
  // The byte that ended the number, perhaps a comma or bracket, belongs to the next token.
  Unget();
  // Integers that do not fit are read as floating-point numbers, as the
  // library reads them.
  char* end = nullptr;
  // The conversions set errno on overflow but do not clear it, so an older error would make a
  // fitting number look too large.
  errno = 0;
  if (type == Token::Unsigned) {
    const unsigned long long x = std::strtoull(buffer_.c_str(), &end, 10);
    // 18446744073709551615 still fits; one more sets errno and goes on to strtod, which returns
    // about 1.8446744073709552e19 as a Float.
    if (errno == 0) {
      unsigned_ = static_cast<uint64_t>(x);
      return Token::Unsigned;
    }
  } else if (type == Token::Integer) {
    const long long x = std::strtoll(buffer_.c_str(), &end, 10);
    if (errno == 0) {
      integer_ = static_cast<int64_t>(x);
      return Token::Integer;
    }
  }
  // The range is not checked here: 1e999 comes back as a Float holding infinity.
  float_ = std::strtod(buffer_.c_str(), &end);
  return Token::Float;
}

}  // namespace kt::models::detail
