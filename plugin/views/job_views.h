// Table views of the validation state and of the preinstall phase of a version.
#pragma once

#include "plugin/models/jobs.h"
#include "sdk/terminal/ui.h"

namespace kt::views {

// "State" and "Time": the validation state by name, with its time where the
// state has ended; then an empty row.
void PrintValidateStatus(sdk::terminal::UI& ui, const models::ValidationStatus& status);

// "Phase": the phase of the preinstall script; then an empty row.
void PrintPreinstallStatus(sdk::terminal::UI& ui, const models::PreinstallStatus& status);

}  // namespace kt::views
