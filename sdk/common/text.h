// Letter-case folding of text.
#pragma once

#include <string>
#include <string_view>

namespace sdk {

// 'A'-'Z' mapped to 'a'-'z'; every other byte kept.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLower(std::string_view text);

// Every code point mapped to its lower-case form (full Unicode tables); bytes
// that are not valid UTF-8 are kept as they are.
std::string UnicodeLower(std::string_view text);

}  // namespace sdk
