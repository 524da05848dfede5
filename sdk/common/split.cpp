/*
 * Cuts text in one forward scan; a separator at the end still leaves a last empty piece, so "a,"
 * gives "a" and "".
 */
#include "sdk/common/split.h"

namespace sdk {

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

}  // namespace sdk
