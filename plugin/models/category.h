// Category entries of the global catalog, read with their shape checked.
//
// The service answers a JSON array of objects; each entry must have an object
// "display_name" with the text "en" and an array "tags" of texts. The
// "description" object and its "en" text are optional (an empty text when
// absent). Every other member is kept in `whole`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/models/json.h"
#include "sdk/common/error.h"

namespace kt::models {

struct CategoryEntry {
  std::string name;  // "display_name" -> "en"
  std::vector<std::string> tags;
  std::string description;  // "description" -> "en", or empty
  JSON whole;               // the entry as the service sent it
};

// No answer (no "categories" member) is an empty list. Anything of another
// shape fails, naming the place in the answer that is wrong.
sdk::Result<std::vector<CategoryEntry>> ReadCategories(const std::optional<JSON>& answer);

}  // namespace kt::models
