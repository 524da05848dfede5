// Visibility filters of the account and of private catalogs, and the values
// that filter rules may name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/models/json.h"

namespace kt::models {

// The key of one category rule in FilterSettings::CategoryFilters: "provider",
// "pricing_plan", "compliance", "release", "format_kind", "deployment_target",
// "type" or "category".
using CategoryType = std::string;

struct FilterTerms {
  std::vector<std::string> SearchTerms;  // key "filter_terms"

  bool operator==(const FilterTerms&) const = default;
};

// One category rule: it includes when Include is true, excludes otherwise.
struct CategoryFilter {
  bool Include = false;
  std::optional<FilterTerms> Filter;

  bool operator==(const CategoryFilter&) const = default;
};

struct IDFilter {
  std::optional<FilterTerms> Include;  // offering IDs always shown
  std::optional<FilterTerms> Exclude;  // offering IDs never shown

  bool operator==(const IDFilter&) const = default;
};

struct FilterSettings {
  // True: start from the whole public catalog and let the rules exclude;
  // false: start from nothing and let the rules include.
  bool IncludeAll = false;
  std::map<CategoryType, CategoryFilter> CategoryFilters;
  struct IDFilter IDFilter;  // key "id_filters"

  bool operator==(const FilterSettings&) const = default;
};

// Body of the account-filter calls.
struct AccountFilter {
  FilterSettings AccountFilter;  // key "account_filters"

  bool operator==(const struct AccountFilter&) const = default;
};

struct AvailableFilters {
  NullableList<std::string> FormatKindFilters;  // "format_kind"
  NullableList<std::string> TargetFilters;      // "deployment_target"
  NullableList<std::string> ProviderFilters;    // "provider"
  NullableList<std::string> PricingFilters;     // "pricing_plan"
  NullableList<std::string> ComplianceFilters;  // "compliance"
  NullableList<std::string> ReleaseFilters;     // "release"
  NullableList<std::string> TypeFilters;        // "type"
  NullableList<JSON> CategoryFilters;           // "category"

  bool operator==(const AvailableFilters&) const = default;
};

KT_MODELS_DECLARE_CODEC(FilterTerms)
KT_MODELS_DECLARE_CODEC(CategoryFilter)
KT_MODELS_DECLARE_CODEC(IDFilter)
KT_MODELS_DECLARE_CODEC(FilterSettings)
KT_MODELS_DECLARE_CODEC(AccountFilter)
KT_MODELS_DECLARE_CODEC(AvailableFilters)

}  // namespace kt::models
