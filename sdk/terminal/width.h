// Display width of text on a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace sdk::terminal {

// Whether every byte of the text is printable ASCII (0x20 to 0x7E): such a
// text needs no escaping and takes one column a byte.
bool IsPrintableASCII(std::string_view text);
// Bytes at the start of the text that are printable ASCII.
std::size_t PrintableASCIIPrefix(std::string_view text);
// Columns a terminal uses for the text, colour sequences ignored.
std::size_t DisplayWidth(std::string_view text);
// Same, with the East Asian ambiguous-width rule given explicitly.
std::size_t DisplayWidth(std::string_view text, bool eastAsian);
// Columns of one code point: 0 for control, format, combining and unassigned
// characters; 2 for wide, full-width and emoji; 2 for ambiguous-width
// characters when eastAsian is set; 1 otherwise.
int RuneWidth(char32_t rune, bool eastAsian);
// Whether ambiguous-width characters take two columns: RUNEWIDTH_EASTASIAN "1"
// is on, any other non-empty value off; unset or empty follows the console's
// code page (taken from the locale's character set).
bool EastAsianWidthEnabled();

}  // namespace sdk::terminal
