#include "sdk/terminal/table.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "sdk/terminal/color.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {

namespace {

// The lines of a cell, each with its control characters made visible (cells
// often hold text from a service); the UI's own colour sequences stay.
std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = cell.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(EscapeForTerminal(std::string_view(cell).substr(start)));
      return lines;
    }
    lines.push_back(EscapeForTerminal(std::string_view(cell).substr(start, lf - start)));
    start = lf + 1;
  }
}

std::vector<std::string> EscapeAll(std::vector<std::string> texts) {
  for (auto& t : texts) t = EscapeControls(t, EscapeOptions{false, true});
  return texts;
}

}  // namespace

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(writer), headers_(EscapeAll(std::move(headers))), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  std::vector<std::vector<std::string>> split;
  split.reserve(cells.size());
  std::size_t height = 0;
  for (const auto& cell : cells) {
    split.push_back(SplitLines(cell));
    height = std::max(height, split.back().size());
  }
  for (std::size_t k = 0; k < height; ++k) {
    std::vector<std::string> row;
    row.reserve(split.size());
    for (const auto& lines : split) row.push_back(k < lines.size() ? lines[k] : std::string());
    rows_.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  bool eastAsian = EastAsianWidthEnabled();
  auto measure = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < maxSizes_.size(); ++i)
      maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(cells[i], eastAsian));
  };
  measure(headers_);
  for (const auto& row : rows_) measure(row);

  if (!headerPrinted_) {
    std::vector<std::string> heading;
    heading.reserve(headers_.size());
    for (const auto& h : headers_) heading.push_back(HeaderColor(h));
    printRow(heading, eastAsian);
    headerPrinted_ = true;
  }
  for (auto& row : rows_) {
    if (!row.empty()) row[0] = TableContentHeaderColor(row[0]);
    printRow(row, eastAsian);
  }
  rows_.clear();
  writer_.flush();
}

void PrintableTable::printRow(const std::vector<std::string>& cells, bool eastAsian) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    // Every column but the last is padded to its width; the last one is not.
    if (i + 1 < headers_.size()) {
      std::size_t w = DisplayWidth(cells[i], eastAsian);
      if (maxSizes_[i] > w) line.append(maxSizes_[i] - w, ' ');
    }
    line += "   ";
  }
  line += '\n';
  writer_ << line;
}

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace sdk::terminal
