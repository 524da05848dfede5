// Plain text tables with columns aligned by display width.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/terminal/width.h"

namespace sdk::terminal {

// Collects rows and prints them on demand; can be filled and printed again.
class Table {
 public:
  virtual ~Table() = default;
  // Appends one row; a cell holding line feeds spreads over several table
  // lines. Other control characters in cells and headers are shown as
  // escapes (\x1b); the UI's own colour sequences stay. No cells: nothing is
  // added.
  virtual void Add(std::vector<std::string> cells) = 0;
  // Prints the header (first time only) and the rows added since the last Print.
  virtual void Print() = 0;
};

class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers);

  void Add(std::vector<std::string> cells) override;
  void Print() override;

 private:
  // Appends one line: the cells, each but the last padded from its display
  // width (`widths`, one per cell) to its column's.
  void appendRow(std::string& line, const std::vector<std::string>& cells, const std::size_t* widths) const;

  std::ostream& writer_;
  std::vector<std::string> headers_;
  bool headerPrinted_ = false;
  std::vector<std::size_t> maxSizes_;  // widest display width seen per column
  std::vector<std::vector<std::string>> rows_;
};

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers);

}  // namespace sdk::terminal
