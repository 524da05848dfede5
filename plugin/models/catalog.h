// A private catalog of the account and a page of catalogs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/models/feature.h"
#include "plugin/models/filters.h"
#include "plugin/models/json.h"
#include "plugin/models/offering.h"
#include "plugin/models/page.h"
#include "plugin/models/time.h"

namespace kt::models {

struct Catalog {
  std::string ID;
  std::optional<I18n> LabelI18n;
  std::string Label;  // display name
  std::optional<I18n> ShortDescriptionI18n;
  std::string ShortDescription;
  std::string CatalogIconURL;
  std::vector<std::string> Tags;
  std::string URL;
  std::string CRN;
  std::string OfferingsURL;
  std::vector<FeatureBullet> Features;
  bool Disabled = false;
  Time Created;
  Time Updated;
  std::string ResourceGroupID;
  // In memory only: never read from or written to JSON.
  std::string OwningAccount;
  FilterSettings CatalogFilters;
  // Not filled by the service; commands fill it before printing.
  std::vector<Offering> Offerings;

  bool operator==(const Catalog&) const = default;
};

using Catalogs = Page<Catalog>;

KT_MODELS_DECLARE_CODEC(Catalog)
KT_MODELS_DECLARE_CODEC(Catalogs)

}  // namespace kt::models
