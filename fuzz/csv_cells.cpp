// CSV export of search results. The input's NUL-separated parts fill the
// objects (ID, name, kind, provider, tags joined by commas; a part that
// starts with "g" makes the object a group), and the written text must read
// back, with a plain CSV reader, as exactly the cells that went in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/views/csv.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads lines ended by "\n"; a cell is plain text or enclosed in double
// quotes with inner quotes doubled. Nothing on failure.
std::optional<Rows> ReadCSV(std::string_view text) {
  Rows rows;
  std::vector<std::string> row;
  std::string cell;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += text[i++];
      }
      if (i >= text.size() || (text[i] != ',' && text[i] != '\n')) return std::nullopt;
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\n') {
        if (text[i] == '"' || text[i] == '\r') return std::nullopt;
        cell += text[i++];
      }
      if (i >= text.size()) return std::nullopt;  // every line ends in a line feed
    }
    row.push_back(std::move(cell));
    cell.clear();
    if (text[i] == '\n') {
      rows.push_back(std::move(row));
      row.clear();
    }
    ++i;
  }
  return rows;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + items[i];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitAtNul(fuzz::AsText(data, size));
  for (const auto& p : parts) {
    const std::string cell = kt::views::CSVCell(p);
    auto read = ReadCSV(cell + "\n");
    FUZZ_CHECK(read && read->size() == 1 && read->front().size() == 1 && read->front().front() == p);
  }

  std::vector<kt::models::PXobject> objects;
  for (std::size_t i = 0; i + 5 <= parts.size(); i += 5) {
    kt::models::PXobject o;
    o.ID = parts[i];
    o.Name = parts[i + 1];
    o.Kind = parts[i + 2];
    o.Provider.Name = parts[i + 3];
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = parts[i + 4].find(',', start);
      o.Tags.push_back(parts[i + 4].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    o.Group = !parts[i].empty() && parts[i][0] == 'g';
    objects.push_back(std::move(o));
  }
  const std::string text = kt::views::CSVText(objects, {"group", "provider", "tags"});
  auto rows = ReadCSV(text);
  FUZZ_CHECK(rows && rows->size() == objects.size() + 1);
  for (std::size_t r = 0; r < objects.size(); ++r) {
    const auto& o = objects[r];
    const std::vector<std::string> expected = {o.ID, o.Name, o.Kind, o.Group ? "true" : "false", o.Provider.Name,
                                               Join(o.Tags)};
    FUZZ_CHECK((*rows)[r + 1] == expected);
  }
  return 0;
}
