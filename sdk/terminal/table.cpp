#include "sdk/terminal/table.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "sdk/common/split.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {

namespace {

// The lines of a cell, each with its control characters made visible (cells
// often hold text from a service); the UI's own colour sequences stay.
std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  for (const std::string_view line : SplitAt(cell, '\n')) lines.push_back(EscapeForTerminal(line));
  return lines;
}

std::vector<std::string> EscapeAll(std::vector<std::string> texts) {
  for (auto& t : texts) t = EscapeControls(t, EscapeOptions{false, true});
  return texts;
}

}  // namespace

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(writer), headers_(EscapeAll(std::move(headers))), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> cells) {
  if (cells.empty()) return;
  // Cells of one line each (most rows): one table line. A cell of printable
  // ASCII alone is taken as it is; any other is escaped.
  const bool oneLine =
      std::none_of(cells.begin(), cells.end(), [](const std::string& c) { return c.find('\n') != std::string::npos; });
  if (oneLine) {
    for (auto& cell : cells) {
      if (!IsPrintableASCII(cell)) cell = EscapeForTerminal(cell);
    }
    rows_.push_back(std::move(cells));
    return;
  }
  std::vector<std::vector<std::string>> split;
  split.reserve(cells.size());
  std::size_t height = 0;
  for (const auto& cell : cells) {
    split.push_back(SplitLines(cell));
    height = std::max(height, split.back().size());
  }
  rows_.reserve(rows_.size() + height);
  for (std::size_t k = 0; k < height; ++k) {
    std::vector<std::string> row;
    row.reserve(split.size());
    for (auto& lines : split) row.push_back(k < lines.size() ? std::move(lines[k]) : std::string());
    rows_.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  const bool eastAsian = EastAsianWidthEnabled();
  // Each cell is measured once; colouring below leaves widths as they are.
  std::vector<std::size_t> widths;
  widths.reserve(rows_.size() * headers_.size());
  auto measure = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::size_t w = DisplayWidth(cells[i], eastAsian);
      if (i < maxSizes_.size()) maxSizes_[i] = std::max(maxSizes_[i], w);
      widths.push_back(w);
    }
  };
  measure(headers_);
  for (const auto& row : rows_) measure(row);

  // The lines go out in large writes rather than one at a time.
  std::string out;
  const std::size_t* w = widths.data() + headers_.size();
  auto flushIfLarge = [&] {
    if (out.size() >= (64u << 10)) {
      writer_.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  };
  if (!headerPrinted_) {
    std::vector<std::string> heading;
    heading.reserve(headers_.size());
    for (const auto& h : headers_) heading.push_back(HeaderColor(h));
    appendRow(out, heading, widths.data());
    headerPrinted_ = true;
  }
  const bool colored = ColorsEnabled();  // without colours the first cell stays as it is
  for (auto& row : rows_) {
    if (!row.empty() && colored) row[0] = TableContentHeaderColor(row[0]);
    appendRow(out, row, w);
    w += row.size();
    flushIfLarge();
  }
  writer_.write(out.data(), static_cast<std::streamsize>(out.size()));
  rows_.clear();
  writer_.flush();
}

void PrintableTable::appendRow(std::string& line, const std::vector<std::string>& cells,
                               const std::size_t* widths) const {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    // Every column but the last is padded to its width; the last one is not.
    if (i + 1 < headers_.size() && maxSizes_[i] > widths[i]) line.append(maxSizes_[i] - widths[i], ' ');
    line += "   ";
  }
  line += '\n';
}

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace sdk::terminal
