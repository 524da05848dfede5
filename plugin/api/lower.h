// Letter-case folding of names for the catalog and offering lookups.
#pragma once

#include <string>
#include <string_view>

namespace kt::api {

// Every code point mapped to its lower-case form (full Unicode tables); bytes
// that are not valid UTF-8 are kept as they are.
std::string ToLower(std::string_view text);

}  // namespace kt::api
