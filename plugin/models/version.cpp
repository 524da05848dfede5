/*
 * Maps a version and the records it carries to JSON. Each table lists the keys of one type beside
 * the members they belong to, and the KT_MODELS_DEFINE_RECORD lines at the end bind the tables to
 * the codecs declared in version.h. Version is the outermost record: its configuration, scripts,
 * entitlement, licences, state and validation job are handled by the codecs of their own types,
 * reached through records_codec.h.
 */
#include "plugin/models/version.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

// DefaultValue and the elements of Options are raw JSON, so a default may be a string, number,
// boolean or something nested, whatever the text in "type" says; nothing in this table ties the
// two together.
const detail::FieldDef<Configuration> kConfigurationFields[] = {
    KT_FIELD_OMITEMPTY(Configuration, "key", Key),
    KT_FIELD_OMITEMPTY(Configuration, "type", Type),
    KT_FIELD(Configuration, "default_value", DefaultValue),
    KT_FIELD_OMITEMPTY(Configuration, "value_constraint", ValueConstraint),
    KT_FIELD_OMITEMPTY(Configuration, "description", Description),
    KT_FIELD(Configuration, "required", Required),
    KT_FIELD_OMITEMPTY(Configuration, "options", Options),
    KT_FIELD(Configuration, "hidden", Hidden),
};

const detail::FieldDef<Resource> kResourceFields[] = {
    KT_FIELD_OMITEMPTY(Resource, "type", Type),
    KT_FIELD_OMITEMPTY(Resource, "value", Value),
};

// One table serves both the single install script and each element of the pre_install list in
// Version. The key "instructions_i_18_n" is spelled unlike "long_description_i18n" in the version
// table; keys are literal text, so making them alike would change the JSON form.
const detail::FieldDef<Script> kScriptFields[] = {
    KT_FIELD_OMITEMPTY(Script, "instructions", Instructions),
    KT_FIELD_OMITEMPTY(Script, "instructions_i_18_n", InstructionsI18n),
    KT_FIELD_OMITEMPTY(Script, "script", Script),
    KT_FIELD_OMITEMPTY(Script, "script_permission", ScriptPermission),
    KT_FIELD_OMITEMPTY(Script, "delete_script", DeleteScript),
    KT_FIELD_OMITEMPTY(Script, "delete_script_permission", DeleteScriptPermission),
    KT_FIELD_OMITEMPTY(Script, "scope", Scope),
};

const detail::FieldDef<Entitlement> kEntitlementFields[] = {
    KT_FIELD_OMITEMPTY(Entitlement, "provider_name", ProviderName),
    KT_FIELD_OMITEMPTY(Entitlement, "provider_id", ProviderID),
    KT_FIELD_OMITEMPTY(Entitlement, "product_id", ProductID),
    KT_FIELD_OMITEMPTY(Entitlement, "part_numbers", PartNumbers),
    KT_FIELD_OMITEMPTY(Entitlement, "image_repo_name", ImageRepoName),
};

const detail::FieldDef<License> kLicenseFields[] = {
    KT_FIELD_OMITEMPTY(License, "id", ID),
    KT_FIELD_OMITEMPTY(License, "name", Name),
    KT_FIELD_OMITEMPTY(License, "type", Type),
    KT_FIELD_OMITEMPTY(License, "url", URL),
    KT_FIELD_OMITEMPTY(License, "description", Description),
};

// Both times are optional, so a state that was never entered or requested stays distinct from the
// zero Time, which is itself a date in year 1. Created and Updated in Version are plain Time
// members and have no such unset form.
const detail::FieldDef<State> kStateFields[] = {
    KT_FIELD_OMITEMPTY(State, "current", Current),
    KT_FIELD_OMITEMPTY(State, "current_entered", CurrentEntered),
    KT_FIELD_OMITEMPTY(State, "pending", Pending),
    KT_FIELD_OMITEMPTY(State, "pending_requested", PendingRequested),
};

// The completion time travels under the key "validated".
const detail::FieldDef<JobInformation> kJobInformationFields[] = {
    KT_FIELD_OMITEMPTY(JobInformation, "validated", Completed),
    KT_FIELD_OMITEMPTY(JobInformation, "requested", Requested),
    KT_FIELD_OMITEMPTY(JobInformation, "state", State),
    KT_FIELD_OMITEMPTY(JobInformation, "last_operation", LastOperation),
    KT_FIELD_OMITEMPTY(JobInformation, "target", Target),
};

// pxCache has no key: it is neither read nor written.
const detail::FieldDef<Version> kVersionFields[] = {
    KT_FIELD_OMITEMPTY(Version, "id", ID),
    KT_FIELD_OMITEMPTY(Version, "version", Version),
    KT_FIELD_OMITEMPTY(Version, "sha", Sha),
    KT_FIELD(Version, "created", Created),
    KT_FIELD(Version, "updated", Updated),
    KT_FIELD_OMITEMPTY(Version, "tags", Tags),
    KT_FIELD_OMITEMPTY(Version, "repo_url", RepoURL),
    KT_FIELD_OMITEMPTY(Version, "source_url", SourceURL),
    KT_FIELD_OMITEMPTY(Version, "tgz_url", TgzURL),
    KT_FIELD_OMITEMPTY(Version, "configuration", Configuration),
    KT_FIELD_OMITEMPTY(Version, "metadata", Metadata),
    KT_FIELD(Version, "validation", Validation),
    KT_FIELD_OMITEMPTY(Version, "required_resources", RequiredResources),
    KT_FIELD_OMITEMPTY(Version, "single_instance", SingleInstance),
    KT_FIELD(Version, "install", Install),
    KT_FIELD_OMITEMPTY(Version, "pre_install", PreInstall),
    KT_FIELD(Version, "entitlement", Entitlement),
    KT_FIELD_OMITEMPTY(Version, "licenses", Licenses),
    KT_FIELD_OMITEMPTY(Version, "image_manifest_url", ImageManifestURL),
    KT_FIELD(Version, "deprecated", Deprecated),
    KT_FIELD_OMITEMPTY(Version, "package_version", PackageVersion),
    KT_FIELD(Version, "state", State),
    KT_FIELD_OMITEMPTY(Version, "version_locator", VersionLocator),
    KT_FIELD_OMITEMPTY(Version, "console_url", ConsoleURL),
    KT_FIELD_OMITEMPTY(Version, "long_description_i18n", LongDescriptionI18n),
    KT_FIELD_OMITEMPTY(Version, "long_description", LongDescription),
};

}  // namespace

// At namespace scope, names such as Configuration, Entitlement and State mean the types. Inside
// Version the same names are members, which is why version.h writes `struct` before those types. A
// new record needs its table above, a line here, and its declarations in version.h and
// records_codec.h; a new member of an existing record needs only a table entry, without which it
// stays out of the JSON form as pxCache does.
KT_MODELS_DEFINE_RECORD(Configuration, kConfigurationFields)
KT_MODELS_DEFINE_RECORD(Resource, kResourceFields)
KT_MODELS_DEFINE_RECORD(Script, kScriptFields)
KT_MODELS_DEFINE_RECORD(Entitlement, kEntitlementFields)
KT_MODELS_DEFINE_RECORD(License, kLicenseFields)
KT_MODELS_DEFINE_RECORD(State, kStateFields)
KT_MODELS_DEFINE_RECORD(JobInformation, kJobInformationFields)
KT_MODELS_DEFINE_RECORD(Version, kVersionFields)

}  // namespace kt::models
