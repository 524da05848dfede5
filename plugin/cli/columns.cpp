/*
 * Turns tab-separated text into blank-padded columns. AlignColumns cuts the text into lines of
 * cells that are views into it. The Aligner then works column by column, keeps the widths found so
 * far as a stack, and writes the lines in their original order once no further column applies to
 * them.
 */
#include "plugin/cli/columns.h"

#include <vector>

namespace kt::cli {

namespace {

constexpr std::size_t kPadding = 2;

std::size_t Width(std::string_view s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so skipping them counts characters, not
  // bytes.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

using Line = std::vector<std::string_view>;  // cells; the last one is not tab-terminated

class Aligner {
 public:
  explicit Aligner(std::vector<Line> lines) : lines_(std::move(lines)) {}

  std::string Run() {
    Format(0, lines_.size());
    return std::move(out_);
  }

 private:
  // Lays out lines [line0, line1) once the widths of the columns left of
  // `widths_.size()` are known: every run of lines with a cell in the next
  // column gets that column's width, recursively.
  void Format(std::size_t line0, std::size_t line1) {
    const std::size_t column = widths_.size();
    for (std::size_t cur = line0; cur < line1; ++cur) {
      // A cell counts here only when a tab follows it, that is when the line has more than column
      // + 1 cells.
      if (column + 1 >= lines_[cur].size()) continue;
      // Earlier lines of the range need no further width and must go out before the run, or the
      // order would change.
      Write(line0, cur);
      line0 = cur;
      std::size_t width = 1;
      // For "a\tx" above "bcd\ty" the width becomes 3 + 2 = 5, so "a" is followed by four blanks
      // and "bcd" by two.
      for (; cur < line1 && column + 1 < lines_[cur].size(); ++cur)
        width = std::max(width, Width(lines_[cur][column]) + kPadding);
      widths_.push_back(width);
      Format(line0, cur);
      widths_.pop_back();
      line0 = cur;
      if (cur == line1) break;
    }
    Write(line0, line1);
  }

  void Write(std::size_t from, std::size_t to) {
    for (std::size_t l = from; l < to; ++l) {
      const Line& line = lines_[l];
      for (std::size_t j = 0; j < line.size(); ++j) {
        out_ += line[j];
        if (j + 1 == line.size()) break;
        if (j < widths_.size()) {
          out_.append(widths_[j] - std::min(widths_[j], Width(line[j])), ' ');
        } else {
          out_ += '\t';
        }
      }
      // The last line gets a break only when the input ended in one.
      if (l + 1 < lines_.size() || endsWithNewline_) out_ += '\n';
    }
  }

 public:
  bool endsWithNewline_ = false;

 private:
  std::vector<Line> lines_;
  std::vector<std::size_t> widths_;
  std::string out_;
};

}  // namespace

std::string AlignColumns(std::string_view text) {
  std::vector<Line> lines;
  bool trailingNewline = !text.empty() && text.back() == '\n';
  std::string_view body = trailingNewline ? text.substr(0, text.size() - 1) : text;
  std::size_t start = 0;
  while (true) {
    auto nl = body.find('\n', start);
    std::string_view lineText = body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    Line cells;
    std::size_t c0 = 0;
    while (true) {
      auto tab = lineText.find('\t', c0);
      if (tab == std::string_view::npos) {
        cells.push_back(lineText.substr(c0));
        break;
      }
      cells.push_back(lineText.substr(c0, tab - c0));
      c0 = tab + 1;
    }
    lines.push_back(std::move(cells));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (text.empty()) return {};
  Aligner a(std::move(lines));
  a.endsWithNewline_ = trailingNewline;
  return a.Run();
}

}  // namespace kt::cli
