// Column alignment of help texts.
#pragma once

#include <string>
#include <string_view>

namespace kt::cli {

// Aligns tab-separated cells: within a run of consecutive lines that have a
// cell in a column, that column is as wide as its widest cell plus two blanks
// (blanks as padding). The text after a line's last tab is left as it is.
// Widths count characters (UTF-8 code points).
std::string AlignColumns(std::string_view text);

}  // namespace kt::cli
