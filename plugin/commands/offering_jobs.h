// The parts of the validation request that come from the user's texts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plugin/models/models.h"
#include "sdk/common/error.h"

namespace kt::commands::offering {

// Largest override values file read.
inline constexpr std::size_t kMaxOverrideFileBytes = 1 << 20;

// Override values from text that is itself a JSON object ("{...}"), or from
// a ".json" or ".txt" file of that path; anything else is invalid input.
// The document must be a JSON object.
sdk::Result<models::JSONMap> ReadOverrideValues(const std::string& text);

// Where the test console shows the activity of a workspace.
std::string WorkspaceActivityURL(const std::string& workspaceID);

}  // namespace kt::commands::offering
