/*
 * Shows validation and preinstall progress as small tables closed by an empty row. A validation
 * state is looked up to get its label and whether its time is shown, while a preinstall phase is
 * printed as received.
 */
#include "plugin/views/job_views.h"

#include <string_view>

#include "plugin/i18n/i18n.h"

namespace kt::views {

void PrintValidateStatus(sdk::terminal::UI& ui, const models::ValidationStatus& status) {
  struct Row {
    std::string_view state;
    const char* label;
    bool timed;
  };
  static constexpr Row kRows[] = {
      {"", "Not yet validated", false}, {"valid", "Valid", true},         {"expired", "Expired", true},
      {"invalid", "Invalid", true},     {"in_progress", "In Progress", false},
  };
  // Both stay empty for a state not listed above; "in_progress" gets a label but no time, even if
  // Validated is filled.
  std::string label, time;
  for (const auto& row : kRows) {
    if (status.State != row.state) continue;
    label = i18n::T(row.label);
    if (row.timed) time = status.Validated;
    break;
  }
  auto table = ui.NewTable({"State", "Time"});
  table->Add({label, time});
  table->Add({""});
  table->Print();
}

void PrintPreinstallStatus(sdk::terminal::UI& ui, const models::PreinstallStatus& status) {
  auto table = ui.NewTable({"Phase"});
  table->Add({status.Phase});
  table->Add({""});
  table->Print();
}

}  // namespace kt::views
