// Internal: adding query parameters to a raw URL.
#pragma once

#include <string>
#include <string_view>

#include "sdk/common/error.h"
#include "sdk/rest/client.h"

namespace sdk::rest::internal {

// Parses the query of `rawURL`, appends `added` and re-encodes the whole query
// (keys sorted). Pairs of the existing query with an invalid escape are
// dropped. Errors: a URL that cannot be parsed.
Result<std::string> AddQuery(std::string_view rawURL, const Values& added);

// Parses "a=1&b=2" into values (invalid pairs are skipped).
Values ParseQuery(std::string_view query);

// scheme://host[:port]/path without user info, query or fragment (for
// messages).
std::string RedactedURL(std::string_view rawURL);

}  // namespace sdk::rest::internal
