// What the user may do: in the account (landing context) and in one catalog.
#pragma once

#include <string>

#include "plugin/models/filters.h"
#include "plugin/models/json.h"

namespace kt::models {

struct CategoryLabel {
  std::string ID;
  std::string Text;
  std::string Type;

  bool operator==(const CategoryLabel&) const = default;
};

struct LandingContext {
  FilterSettings AccountFilter;  // key "account_filters"
  bool CanCreate = false;         // may create catalogs
  bool CanManageAccount = false;  // may set the account filter

  bool operator==(const LandingContext&) const = default;
};

struct CatalogContext {
  FilterSettings AccountFilter;  // key "account_filters"
  bool CanApprovePublishZolt = false;    // the account may publish to the provider's staff
  bool CanApprovePublicPublish = false;  // the account may publish to the public
  bool CanBindEntitlement = false;
  bool CanCreateWorkspace = false;  // may create the workspace a validation needs
  bool CanDelete = false;
  bool CanPromote = false;  // may publish versions of the catalog
  bool CanReadWorkspace = false;
  bool CanUpdate = false;
  FilterSettings CatalogFilters;
  NullableList<CategoryLabel> Labels;

  bool operator==(const CatalogContext&) const = default;
};

KT_MODELS_DECLARE_CODEC(CategoryLabel)
KT_MODELS_DECLARE_CODEC(LandingContext)
KT_MODELS_DECLARE_CODEC(CatalogContext)

}  // namespace kt::models
