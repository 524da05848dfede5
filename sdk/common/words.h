// Tests on eight bytes of text at once, for scans that pass over long runs of
// ordinary characters. A word is read in memory order; each test tells
// whether some byte of it is of a kind, and can only err in bytes after one
// that truly is, so a scan that stops at a word that tests true and then
// looks at its bytes one by one finds exactly the first such byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace sdk::words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kTops = 0x8080808080808080ULL;

inline std::uint64_t Load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A byte equal to `c`.
inline bool HoldsByte(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return ((x - kOnes) & ~x & kTops) != 0;
}

// A byte below `n` (at most 0x80) or from 0x80 on: subtracting `n` from
// every byte borrows into a byte whose top bit was clear, or the top bit is
// set already.
inline bool HoldsBelowOrHigh(std::uint64_t w, unsigned char n) {
  return ((((w - kOnes * n) & ~w) | w) & kTops) != 0;
}

}  // namespace sdk::words
