// Bodies and answers of the validation and preinstall calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/models/json.h"

namespace kt::models {

// The workspace that the workspace service creates for a validation.
struct WorkspaceConfig {
  std::string Name;
  std::string Description;
  std::vector<std::string> Tags;
  std::string ResourceGroupID;

  bool operator==(const WorkspaceConfig&) const = default;
};

// Sent by the validate and preinstall calls.
struct OfferingRequestBody {
  std::string ClusterID;
  std::string Region;
  std::string Namespace;
  JSONMap OverrideValues;
  std::string EntitlementAPIKey;  // key "entitlement_apikey"
  WorkspaceConfig Rillwork;
  std::string Script;
  std::string ScriptID;

  bool operator==(const OfferingRequestBody&) const = default;
};

// Answer of the validate call.
struct InstallTarget {
  std::string ClusterID;
  std::string ClusterName;
  std::string Namespace;
  NullableMap<JSON> OverrideValues;
  bool Rillwork = false;
  std::string WorkspaceID;  // the workspace in which the validation runs
  std::string Region;

  bool operator==(const InstallTarget&) const = default;
};

struct Target {
  JSONMap OverrideValues;
  std::string ReleaseName;
  bool Rillwork = false;
  std::string WorkspaceID;

  bool operator==(const Target&) const = default;
};

// Answer of the validation status call; the times are texts as the service
// writes them.
struct ValidationStatus {
  std::string Validated;
  std::string Requested;
  std::string State;  // see JobState
  std::string LastOperation;
  struct Target Target;

  bool operator==(const ValidationStatus&) const = default;
};

// Answer of the preinstall status call.
struct PreinstallStatus {
  std::string Phase;
  std::string StartTime;
  std::optional<int32_t> ExitCode;  // absent while the script has not ended
  std::string Reason;
  std::string Logs;

  bool operator==(const PreinstallStatus&) const = default;
};

KT_MODELS_DECLARE_CODEC(WorkspaceConfig)
KT_MODELS_DECLARE_CODEC(OfferingRequestBody)
KT_MODELS_DECLARE_CODEC(InstallTarget)
KT_MODELS_DECLARE_CODEC(Target)
KT_MODELS_DECLARE_CODEC(ValidationStatus)
KT_MODELS_DECLARE_CODEC(PreinstallStatus)

}  // namespace kt::models
