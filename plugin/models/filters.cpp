/*
 * Maps the filter records to JSON, one key table per record. The records nest: an account filter
 * wraps filter settings, which hold category rules and ID filters, and both of these end in lists
 * of terms.
 */
#include "plugin/models/filters.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

const detail::FieldDef<FilterTerms> kFilterTermsFields[] = {
    KT_FIELD_OMITEMPTY(FilterTerms, "filter_terms", SearchTerms),
};

// Include isn't omit-empty because false carries meaning: it makes the rule exclude. With
// include_all true, a "provider" rule of include false and filter_terms ["a"] takes provider "a"
// out of the full catalog.
const detail::FieldDef<CategoryFilter> kCategoryFilterFields[] = {
    KT_FIELD(CategoryFilter, "include", Include),
    KT_FIELD_OMITEMPTY(CategoryFilter, "filter", Filter),
};

const detail::FieldDef<IDFilter> kIDFilterFields[] = {
    KT_FIELD_OMITEMPTY(IDFilter, "include", Include),
    KT_FIELD_OMITEMPTY(IDFilter, "exclude", Exclude),
};

const detail::FieldDef<FilterSettings> kFilterSettingsFields[] = {
    KT_FIELD(FilterSettings, "include_all", IncludeAll),
    KT_FIELD_OMITEMPTY(FilterSettings, "category_filters", CategoryFilters),
    KT_FIELD(FilterSettings, "id_filters", IDFilter),
};

// The single key adds a level around the settings, as in {"account_filters": {"include_all": true,
// ...}}.
const detail::FieldDef<AccountFilter> kAccountFilterFields[] = {
    KT_FIELD(AccountFilter, "account_filters", AccountFilter),
};

// These keys are the same names that key the rules in category_filters, so a change here must be
// matched there.
const detail::FieldDef<AvailableFilters> kAvailableFiltersFields[] = {
    KT_FIELD(AvailableFilters, "format_kind", FormatKindFilters),
    KT_FIELD(AvailableFilters, "deployment_target", TargetFilters),
    KT_FIELD(AvailableFilters, "provider", ProviderFilters),
    KT_FIELD(AvailableFilters, "pricing_plan", PricingFilters),
    KT_FIELD(AvailableFilters, "compliance", ComplianceFilters),
    KT_FIELD(AvailableFilters, "release", ReleaseFilters),
    KT_FIELD(AvailableFilters, "type", TypeFilters),
    KT_FIELD(AvailableFilters, "category", CategoryFilters),
};

}  // namespace

KT_MODELS_DEFINE_RECORD(FilterTerms, kFilterTermsFields)
KT_MODELS_DEFINE_RECORD(CategoryFilter, kCategoryFilterFields)
KT_MODELS_DEFINE_RECORD(IDFilter, kIDFilterFields)
KT_MODELS_DEFINE_RECORD(FilterSettings, kFilterSettingsFields)
KT_MODELS_DEFINE_RECORD(AccountFilter, kAccountFilterFields)
KT_MODELS_DEFINE_RECORD(AvailableFilters, kAvailableFiltersFields)

}  // namespace kt::models
