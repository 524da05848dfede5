/*
 * Fills a table with one row per entry and prints it once at the end, after the last row is added.
 */
#include "plugin/views/category_views.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace kt::views {

void PrintCategories(sdk::terminal::UI& ui, const std::vector<models::CategoryEntry>& categories) {
  auto table = ui.NewTable({"Name", "Tags", "Description"});
  for (const auto& c : categories) table->Add({c.name, fmt::format("{}", fmt::join(c.tags, ",")), c.description});
  table->Print();
}

}  // namespace kt::views
