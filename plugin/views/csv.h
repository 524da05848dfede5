// CSV export of objects found in the global service catalog.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/models/pandex.h"
#include "sdk/common/error.h"
#include "sdk/terminal/ui.h"

namespace kt::views {

// The file the export writes, in the working directory.
inline constexpr const char* kCSVFileName = "results.csv";

// One cell as the file holds it: enclosed in double quotes (with inner quotes
// doubled) when it holds a comma, a double quote, a carriage return or a line
// feed, when it begins with white space, or when it is exactly "\."; else as is.
std::string CSVCell(std::string_view text);

// The header line and one line per object: Id, Name, Kind, then Group,
// Provider and Tags for the keys "group", "provider" and "tags" in `fields`
// (other keys are ignored). Every line ends in a line feed.
std::string CSVText(const std::vector<models::PXobject>& objects, const std::set<std::string>& fields);

// Writes CSVText to "results.csv" in the working directory. The file is
// replaced whole or not at all: the lines go to a new file next to it, which
// takes the name only once it is completely written and closed, and which
// is never left behind (a termination signal meanwhile waits until it is
// renamed or removed). Only then is "Successfully created 'results.csv'"
// said. A regular file replaced keeps its permission bits and, where the
// process may, its owner; a new file gets 0666 under the process's mask; a
// symbolic link of that name is replaced, its target left as it is. A file
// that cannot be made (a directory in the way included) gives the
// CSV-creation error, any failure after that the file-writing error.
sdk::Status SaveToCSV(sdk::terminal::UI& ui, const std::vector<models::PXobject>& objects,
                      const std::set<std::string>& fields);

}  // namespace kt::views
