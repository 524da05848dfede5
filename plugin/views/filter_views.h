// Table views of visibility filters and of the values their rules may use.
#pragma once

#include "plugin/models/filters.h"
#include "sdk/terminal/ui.h"

namespace kt::views {

// The starting point of the filter (whole public catalog or nothing), then
// its category rules, its include list and its exclude list, each a table
// followed by an empty line. Rules and lists that are absent or empty print
// nothing.
void PrintFilters(sdk::terminal::UI& ui, const models::FilterSettings& filter);

// One table per kind of rule value, the category entries last. A category
// entry without an English name or without texts among its tags prints empty
// cells there.
void PrintFilterLabels(sdk::terminal::UI& ui, const models::AvailableFilters& filters);

}  // namespace kt::views
