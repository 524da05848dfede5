// The value that a dotted field path names in a JSON object, as text.
#pragma once

#include <string>

#include "plugin/models/json.h"
#include "sdk/common/error.h"

namespace kt::commands {

// The path is split at "."; the first segment names a member of the object,
// each further one a member of the current value while that is an object (a
// value of another kind is kept). No value (or null) gives the empty text, a
// text itself, a boolean "true" or "false", a number its JSON form; an array
// or an object fails with "Invalid property: <path>. Property must be a
// something convertable to a string".
sdk::Result<std::string> FieldText(const models::JSON& object, const std::string& path);

}  // namespace kt::commands
