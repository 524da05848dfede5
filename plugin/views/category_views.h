// Table view of offering categories.
#pragma once

#include <vector>

#include "plugin/models/category.h"
#include "sdk/terminal/ui.h"

namespace kt::views {

// One table "Name", "Tags", "Description": per entry its English name, its
// tags joined by "," and its English description (empty when it has none).
// Printed at once, with no empty line after it.
void PrintCategories(sdk::terminal::UI& ui, const std::vector<models::CategoryEntry>& categories);

}  // namespace kt::views
