// Splitting text at a separator character.
#pragma once

#include <string_view>
#include <vector>

namespace sdk {

// The pieces of `text` between every `separator`, none dropped and none
// trimmed: "a,,b" gives "a", "", "b"; an empty text gives one empty piece.
// The pieces point into `text`.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

}  // namespace sdk
