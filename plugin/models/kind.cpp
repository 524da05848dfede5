/*
 * Maps kinds, their plans and the deployments of those plans to their JSON keys. The three records
 * nest by value: a Kind holds a list of Plan, and a Plan holds a list of Deployment, so coding one
 * Kind runs through all three tables. The macro lines at the end tie each table to its type.
 */
#include "plugin/models/kind.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

// created, updated and state use the plain KT_FIELD form, the other entries the OMITEMPTY one. The
// state entry is a nested record of its own.
const detail::FieldDef<Deployment> kDeploymentFields[] = {
    KT_FIELD_OMITEMPTY(Deployment, "id", ID),
    KT_FIELD_OMITEMPTY(Deployment, "label_i18n", LabelI18n),
    KT_FIELD_OMITEMPTY(Deployment, "label", Label),
    KT_FIELD_OMITEMPTY(Deployment, "name", Name),
    KT_FIELD_OMITEMPTY(Deployment, "tags", Tags),
    KT_FIELD(Deployment, "created", Created),
    KT_FIELD(Deployment, "updated", Updated),
    KT_FIELD_OMITEMPTY(Deployment, "short_description_i18n", ShortDescriptionI18n),
    KT_FIELD_OMITEMPTY(Deployment, "short_description", ShortDescription),
    KT_FIELD_OMITEMPTY(Deployment, "long_description_i18n", LongDescriptionI18n),
    KT_FIELD_OMITEMPTY(Deployment, "long_description", LongDescription),
    KT_FIELD_OMITEMPTY(Deployment, "metadata", Metadata),
    KT_FIELD(Deployment, "state", State),
};

// Shares its descriptive keys with Deployment but has no state; additional_features and
// deployments take lists of records.
const detail::FieldDef<Plan> kPlanFields[] = {
    KT_FIELD_OMITEMPTY(Plan, "id", ID),
    KT_FIELD_OMITEMPTY(Plan, "label_i18n", LabelI18n),
    KT_FIELD_OMITEMPTY(Plan, "label", Label),
    KT_FIELD_OMITEMPTY(Plan, "name", Name),
    KT_FIELD_OMITEMPTY(Plan, "tags", Tags),
    KT_FIELD(Plan, "created", Created),
    KT_FIELD(Plan, "updated", Updated),
    KT_FIELD_OMITEMPTY(Plan, "short_description_i18n", ShortDescriptionI18n),
    KT_FIELD_OMITEMPTY(Plan, "short_description", ShortDescription),
    KT_FIELD_OMITEMPTY(Plan, "long_description_i18n", LongDescriptionI18n),
    KT_FIELD_OMITEMPTY(Plan, "long_description", LongDescription),
    KT_FIELD_OMITEMPTY(Plan, "additional_features", AdditionalFeatures),
    KT_FIELD_OMITEMPTY(Plan, "metadata", Metadata),
    KT_FIELD_OMITEMPTY(Plan, "deployments", Deployments),
};

// A kind has no label or description keys of its own; in this model those sit on its plans and
// their deployments.
const detail::FieldDef<Kind> kKindFields[] = {
    KT_FIELD_OMITEMPTY(Kind, "id", ID),
    KT_FIELD_OMITEMPTY(Kind, "format_kind", FormatKind),
    KT_FIELD_OMITEMPTY(Kind, "install_kind", InstallKind),
    KT_FIELD_OMITEMPTY(Kind, "tags", Tags),
    KT_FIELD(Kind, "created", Created),
    KT_FIELD(Kind, "updated", Updated),
    KT_FIELD_OMITEMPTY(Kind, "additional_features", AdditionalFeatures),
    KT_FIELD_OMITEMPTY(Kind, "target_kind", TargetKind),
    KT_FIELD_OMITEMPTY(Kind, "metadata", Metadata),
    KT_FIELD_OMITEMPTY(Kind, "versions", Versions),
    KT_FIELD_OMITEMPTY(Kind, "plans", Plans),
};

}  // namespace

// Supplies the codec functions that kind.h declares, so both lists must name the same types.
KT_MODELS_DEFINE_RECORD(Deployment, kDeploymentFields)
KT_MODELS_DEFINE_RECORD(Plan, kPlanFields)
KT_MODELS_DEFINE_RECORD(Kind, kKindFields)

}  // namespace kt::models
