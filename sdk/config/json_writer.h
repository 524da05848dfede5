// JSON text of the configuration files: two-space indentation, members in the
// value's own order (insertion order for ordered_json, ascending byte order
// for json), numbers written as the host CLI reads them back.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace sdk::config {

// An integral value without fraction or exponent; any other finite value in
// the shortest form that reads back to the same double; NaN and infinities
// (which JSON cannot hold) as null.
std::string FormatNumber(double value);

// Indented text of a value, no final line break. Values nested ten levels or
// deeper are written on one line (the configuration files never nest that
// deep; a file that does keeps its size). Strings with invalid UTF-8
// are written with U+FFFD in place of the bad bytes.
std::string WriteIndented(const nlohmann::json& value);
std::string WriteIndented(const nlohmann::ordered_json& value);

}  // namespace sdk::config
