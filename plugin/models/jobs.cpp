/*
 * Maps the bodies and answers of the validation and preinstall calls to their JSON keys. Each
 * table pairs key texts with members of one struct, and the macro lines at the end tie each table
 * to its type, for which jobs.h declares the codec functions. The tables are constant and local to
 * this file, so other code reaches them through those functions.
 */
#include "plugin/models/jobs.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

const detail::FieldDef<WorkspaceConfig> kWorkspaceConfigFields[] = {
    KT_FIELD_OMITEMPTY(WorkspaceConfig, "name", Name),
    KT_FIELD_OMITEMPTY(WorkspaceConfig, "description", Description),
    KT_FIELD_OMITEMPTY(WorkspaceConfig, "tags", Tags),
    KT_FIELD_OMITEMPTY(WorkspaceConfig, "resource_group_id", ResourceGroupID),
};

// The key rillwork holds a whole WorkspaceConfig here, while InstallTarget and Target use the same
// key for a bool.
const detail::FieldDef<OfferingRequestBody> kOfferingRequestBodyFields[] = {
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "cluster_id", ClusterID),
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "region", Region),
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "namespace", Namespace),
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "override_values", OverrideValues),
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "entitlement_apikey", EntitlementAPIKey),
    KT_FIELD(OfferingRequestBody, "rillwork", Rillwork),
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "script", Script),
    KT_FIELD_OMITEMPTY(OfferingRequestBody, "script_id", ScriptID),
};

// OverrideValues is a NullableMap here, so a map that was not given and one given as {} stay
// distinct; the same key in the other tables belongs to a plain JSONMap, which keeps no such mark.
const detail::FieldDef<InstallTarget> kInstallTargetFields[] = {
    KT_FIELD(InstallTarget, "cluster_id", ClusterID),
    KT_FIELD(InstallTarget, "cluster_name", ClusterName),
    KT_FIELD(InstallTarget, "namespace", Namespace),
    KT_FIELD(InstallTarget, "override_values", OverrideValues),
    KT_FIELD(InstallTarget, "rillwork", Rillwork),
    KT_FIELD(InstallTarget, "workspace_id", WorkspaceID),
    KT_FIELD(InstallTarget, "region", Region),
};

const detail::FieldDef<Target> kTargetFields[] = {
    KT_FIELD_OMITEMPTY(Target, "override_values", OverrideValues),
    KT_FIELD_OMITEMPTY(Target, "release_name", ReleaseName),
    KT_FIELD_OMITEMPTY(Target, "rillwork", Rillwork),
    KT_FIELD_OMITEMPTY(Target, "workspace_id", WorkspaceID),
};

const detail::FieldDef<ValidationStatus> kValidationStatusFields[] = {
    KT_FIELD(ValidationStatus, "validated", Validated),
    KT_FIELD(ValidationStatus, "requested", Requested),
    KT_FIELD(ValidationStatus, "state", State),
    KT_FIELD(ValidationStatus, "last_operation", LastOperation),
    KT_FIELD(ValidationStatus, "target", Target),
};

// The keys startTime and exitCode are in camel case, unlike the underscored keys above. ExitCode
// is an optional, so an exit code of 0 differs from none.
const detail::FieldDef<PreinstallStatus> kPreinstallStatusFields[] = {
    KT_FIELD_OMITEMPTY(PreinstallStatus, "phase", Phase),
    KT_FIELD(PreinstallStatus, "startTime", StartTime),
    KT_FIELD(PreinstallStatus, "exitCode", ExitCode),
    KT_FIELD_OMITEMPTY(PreinstallStatus, "reason", Reason),
    KT_FIELD_OMITEMPTY(PreinstallStatus, "logs", Logs),
};

}  // namespace

// A new record needs its struct and KT_MODELS_DECLARE_CODEC line in jobs.h as well as a table and
// a line here.
KT_MODELS_DEFINE_RECORD(WorkspaceConfig, kWorkspaceConfigFields)
KT_MODELS_DEFINE_RECORD(OfferingRequestBody, kOfferingRequestBodyFields)
KT_MODELS_DEFINE_RECORD(InstallTarget, kInstallTargetFields)
KT_MODELS_DEFINE_RECORD(Target, kTargetFields)
KT_MODELS_DEFINE_RECORD(ValidationStatus, kValidationStatusFields)
KT_MODELS_DEFINE_RECORD(PreinstallStatus, kPreinstallStatusFields)

}  // namespace kt::models
