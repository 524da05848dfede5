/*
 * Counts the terminal columns that UTF-8 text takes. DisplayWidth returns the byte count at once
 * for printable ASCII; other text loses its colour sequences, is decoded by utf8proc and has the
 * widths that RuneWidth gives its code points added up. Characters are not joined into clusters,
 * so two wide emoji with a zero-width joiner between them count 2 + 0 + 2. Whether ambiguous
 * characters count one or two columns comes from the caller or, in the shorter overload, from the
 * environment and the locale. The one shared piece of data is a constant table.
 */
#include "sdk/terminal/width.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "sdk/common/text.h"
#include "sdk/common/words.h"
#include "sdk/env/env.h"
#include "sdk/terminal/color.h"

namespace sdk::terminal {

namespace {

// Both ends belong to the range; a single character has first equal to last.
struct Range {
  char32_t first;
  char32_t last;
};

// East Asian ambiguous-width characters (EastAsianWidth.txt, class A), sorted.
constexpr std::array<Range, 179> kAmbiguous{{
    {0x00A1, 0x00A1},   {0x00A4, 0x00A4},   {0x00A7, 0x00A8},   {0x00AA, 0x00AA},
    {0x00AD, 0x00AE},   {0x00B0, 0x00B4},   {0x00B6, 0x00BA},   {0x00BC, 0x00BF},
    {0x00C6, 0x00C6},   {0x00D0, 0x00D0},   {0x00D7, 0x00D8},   {0x00DE, 0x00E1},
    {0x00E6, 0x00E6},   {0x00E8, 0x00EA},   {0x00EC, 0x00ED},   {0x00F0, 0x00F0},
    {0x00F2, 0x00F3},   {0x00F7, 0x00FA},   {0x00FC, 0x00FC},   {0x00FE, 0x00FE},
    {0x0101, 0x0101},   {0x0111, 0x0111},   {0x0113, 0x0113},   {0x011B, 0x011B},
    {0x0126, 0x0127},   {0x012B, 0x012B},   {0x0131, 0x0133},   {0x0138, 0x0138},
    {0x013F, 0x0142},   {0x0144, 0x0144},   {0x0148, 0x014B},   {0x014D, 0x014D},
    {0x0152, 0x0153},   {0x0166, 0x0167},   {0x016B, 0x016B},   {0x01CE, 0x01CE},
    {0x01D0, 0x01D0},   {0x01D2, 0x01D2},   {0x01D4, 0x01D4},   {0x01D6, 0x01D6},
    {0x01D8, 0x01D8},   {0x01DA, 0x01DA},   {0x01DC, 0x01DC},   {0x0251, 0x0251},
    {0x0261, 0x0261},   {0x02C4, 0x02C4},   {0x02C7, 0x02C7},   {0x02C9, 0x02CB},
    {0x02CD, 0x02CD},   {0x02D0, 0x02D0},   {0x02D8, 0x02DB},   {0x02DD, 0x02DD},
    {0x02DF, 0x02DF},   {0x0300, 0x036F},   {0x0391, 0x03A1},   {0x03A3, 0x03A9},
    {0x03B1, 0x03C1},   {0x03C3, 0x03C9},   {0x0401, 0x0401},   {0x0410, 0x044F},
    {0x0451, 0x0451},   {0x2010, 0x2010},   {0x2013, 0x2016},   {0x2018, 0x2019},
    {0x201C, 0x201D},   {0x2020, 0x2022},   {0x2024, 0x2027},   {0x2030, 0x2030},
    {0x2032, 0x2033},   {0x2035, 0x2035},   {0x203B, 0x203B},   {0x203E, 0x203E},
    {0x2074, 0x2074},   {0x207F, 0x207F},   {0x2081, 0x2084},   {0x20AC, 0x20AC},
    {0x2103, 0x2103},   {0x2105, 0x2105},   {0x2109, 0x2109},   {0x2113, 0x2113},
    {0x2116, 0x2116},   {0x2121, 0x2122},   {0x2126, 0x2126},   {0x212B, 0x212B},
    {0x2153, 0x2154},   {0x215B, 0x215E},   {0x2160, 0x216B},   {0x2170, 0x2179},
    {0x2189, 0x2189},   {0x2190, 0x2199},   {0x21B8, 0x21B9},   {0x21D2, 0x21D2},
    {0x21D4, 0x21D4},   {0x21E7, 0x21E7},   {0x2200, 0x2200},   {0x2202, 0x2203},
    {0x2207, 0x2208},   {0x220B, 0x220B},   {0x220F, 0x220F},   {0x2211, 0x2211},
    {0x2215, 0x2215},   {0x221A, 0x221A},   {0x221D, 0x2220},   {0x2223, 0x2223},
    {0x2225, 0x2225},   {0x2227, 0x222C},   {0x222E, 0x222E},   {0x2234, 0x2237},
    {0x223C, 0x223D},   {0x2248, 0x2248},   {0x224C, 0x224C},   {0x2252, 0x2252},
    {0x2260, 0x2261},   {0x2264, 0x2267},   {0x226A, 0x226B},   {0x226E, 0x226F},
    {0x2282, 0x2283},   {0x2286, 0x2287},   {0x2295, 0x2295},   {0x2299, 0x2299},
    {0x22A5, 0x22A5},   {0x22BF, 0x22BF},   {0x2312, 0x2312},   {0x2460, 0x24E9},
    {0x24EB, 0x254B},   {0x2550, 0x2573},   {0x2580, 0x258F},   {0x2592, 0x2595},
    {0x25A0, 0x25A1},   {0x25A3, 0x25A9},   {0x25B2, 0x25B3},   {0x25B6, 0x25B7},
    {0x25BC, 0x25BD},   {0x25C0, 0x25C1},   {0x25C6, 0x25C8},   {0x25CB, 0x25CB},
    {0x25CE, 0x25D1},   {0x25E2, 0x25E5},   {0x25EF, 0x25EF},   {0x2605, 0x2606},
    {0x2609, 0x2609},   {0x260E, 0x260F},   {0x261C, 0x261C},   {0x261E, 0x261E},
    {0x2640, 0x2640},   {0x2642, 0x2642},   {0x2660, 0x2661},   {0x2663, 0x2665},
    {0x2667, 0x266A},   {0x266C, 0x266D},   {0x266F, 0x266F},   {0x269E, 0x269F},
    {0x26BF, 0x26BF},   {0x26C6, 0x26CD},   {0x26CF, 0x26D3},   {0x26D5, 0x26E1},
    {0x26E3, 0x26E3},   {0x26E8, 0x26E9},   {0x26EB, 0x26F1},   {0x26F4, 0x26F4},
    {0x26F6, 0x26F9},   {0x26FB, 0x26FC},   {0x26FE, 0x26FF},   {0x273D, 0x273D},
    {0x2776, 0x277F},   {0x2B56, 0x2B59},   {0x3248, 0x324F},   {0xE000, 0xF8FF},
    {0xFE00, 0xFE0F},   {0xFFFD, 0xFFFD},   {0x1F100, 0x1F10A}, {0x1F110, 0x1F12D},
    {0x1F130, 0x1F169}, {0x1F170, 0x1F18D}, {0x1F18F, 0x1F190}, {0x1F19B, 0x1F1AC},
    {0xE0100, 0xE01EF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
}};

// The search finds the first range that starts after r, so only the range before it can hold r.
// This needs the table sorted and free of overlaps. For 0x00A8 it stops at 0x00AA, and the range
// before ends at 0x00A8: a hit. For 0x00A5 it stops at 0x00A7, and the range before ends at
// 0x00A4: a miss.
bool IsAmbiguous(char32_t r) {
  auto it = std::upper_bound(kAmbiguous.begin(), kAmbiguous.end(), r,
                             [](char32_t v, const Range& g) { return v < g.first; });
  // A character below 0x00A1 has no range before it, so the test for begin must come before
  // std::prev.
  return it != kAmbiguous.begin() && r <= std::prev(it)->last;
}


// The console code page that the locale's character set stands for (0 when
// it is none of the East Asian multi-byte ones).
int CodePageOfLocale() {
  std::string locale;
  // The first variable that is not empty decides, even when it names no character set: with
  // LC_ALL=C a LANG of ja_JP.eucJP is not looked at and the result is 0.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = env::Getenv(name);
    if (!locale.empty()) break;
  }
  auto dot = locale.find('.');
  if (dot == std::string::npos) return 0;
  // The name lies between the dot and an optional "@modifier". In "ja_JP.eucJP@x" the dot is at 5
  // and the "@" at 11, which leaves 5 characters. Without an "@", find returns npos and the count
  // becomes huge, which substr cuts to the end of the text.
  std::string charset = AsciiLower(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
  // With case, hyphens and underscores gone, "EUC-JP" and "euc_JP" both become "eucjp". The names
  // compared below must therefore be in lower case and hold neither sign.
  std::erase(charset, '-');
  std::erase(charset, '_');
  if (charset == "sjis" || charset == "shiftjis" || charset == "cp932" || charset == "windows31j") return 932;
  if (charset == "gbk" || charset == "gb2312" || charset == "euccn" || charset == "cp936") return 936;
  if (charset == "euckr" || charset == "cp949" || charset == "uhc") return 949;
  if (charset == "big5" || charset == "cp950") return 950;
  if (charset == "eucjp") return 51932;
  return 0;
}

}  // namespace

bool EastAsianWidthEnabled() {
  std::string v = env::Getenv("RUNEWIDTH_EASTASIAN");
  if (!v.empty()) return v == "1";
  // The character set decides, not the language: ja_JP.UTF-8 gives 0 and so leaves ambiguous
  // characters narrow.
  switch (CodePageOfLocale()) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 51932:
      return true;
    default:
      return false;
  }
}

int RuneWidth(char32_t rune, bool eastAsian) {
  // ASCII: controls take no column, everything else one (none is ambiguous).
  if (rune < 0x80) return rune < 0x20 || rune == 0x7F ? 0 : 1;
  auto cp = static_cast<utf8proc_int32_t>(rune);
  // Surrogates and values above 0x10FFFF stop here with no width.
  if (!utf8proc_codepoint_valid(cp)) return 0;
  // The category is checked before the ambiguous table because the two overlap: the combining
  // marks 0x0300 to 0x036F and the soft hyphen 0x00AD are in the table, yet must stay at 0 when
  // eastAsian is set.
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
      return 0;
    default:
      break;
  }
  int w = utf8proc_charwidth(cp);
  if (w >= 2) return 2;
  if (w == 0) return 0;
  // Only a width of 1 gets this far, so the flag can widen a character but never narrow one:
  // 0x00A1 takes 1 column, or 2 with eastAsian.
  return eastAsian && IsAmbiguous(rune) ? 2 : 1;
}

std::size_t PrintableASCIIPrefix(std::string_view text) {
  // Eight bytes at a time, up to the first word that holds a byte below 0x20,
  // 0x7F or one from 0x80 on.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t w = sdk::words::Load(text.data() + i);
    // Stopping leaves i at the start of the word, and the byte loop below finds the exact place:
    // with a tab at index 10 the words stop at 8 and the result is 10. That loop also handles a
    // tail shorter than eight bytes. Its unsigned subtraction makes one comparison do for both
    // bounds, since bytes below 0x20 wrap to large values and 0x7F gives 0x5F, which fails.
    if (sdk::words::HoldsBelowOrHigh(w, 0x20) || sdk::words::HoldsByte(w, 0x7F)) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) - 0x20u < 0x5fu) ++i;
  return i;
}

// Empty text counts as printable, so DisplayWidth returns 0 for it without decoding.
bool IsPrintableASCII(std::string_view text) { return PrintableASCIIPrefix(text) == text.size(); }

std::size_t DisplayWidth(std::string_view text, bool eastAsian) {
  if (IsPrintableASCII(text)) return text.size();  // most cells
  // The sequences must go before counting: the escape byte has no width, but the "[31m" after it
  // would add four columns. The string also owns the bytes that p walks over.
  std::string plain = Decolorize(text);
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(plain.data());
  auto left = static_cast<utf8proc_ssize_t>(plain.size());
  std::size_t width = 0;
  while (left > 0) {
    if (*p < 0x80) {
      width += static_cast<std::size_t>(RuneWidth(*p, eastAsian));
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t cp = 0;
    // Passing the bytes left keeps the decoder inside the text, so a character cut off at the end
    // is reported as an error.
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // a byte that starts no valid sequence takes one column
      width += 1;
      // Moving on by a single byte keeps the loop advancing and lets decoding resume at the next
      // valid start. The first two bytes of a cut three-byte character thus count two columns.
      n = 1;
    } else {
      width += static_cast<std::size_t>(RuneWidth(static_cast<char32_t>(cp), eastAsian));
    }
    p += n;
    left -= n;
  }
  return width;
}

// The setting is worked out anew for each call, even for plain ASCII text; callers that measure
// many cells can ask for it once and pass it on.
std::size_t DisplayWidth(std::string_view text) { return DisplayWidth(text, EastAsianWidthEnabled()); }

}  // namespace sdk::terminal
