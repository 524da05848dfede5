// Records of the global service catalog: its objects (a tree through Children)
// and search result pages.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/models/json.h"
#include "plugin/models/page.h"
#include "plugin/models/time.h"

namespace kt::models {

struct PXProvider {
  std::string Name;

  bool operator==(const PXProvider&) const = default;
};

struct PXImages {
  std::string FeatureImage;
  std::string Image;
  std::string MediumImage;
  std::string SmallImage;

  bool operator==(const PXImages&) const = default;
};

// The "ui" member of an object's metadata.
struct PXMetadataUI {
  bool Hidden = false;
  std::string EmbeddableDashboard;
  int64_t SideBySideIndex = 0;
  bool NoUpgradeNextStep = false;
  NullableMap<JSON> Urls;
  std::string PrimaryOfferingID;

  bool operator==(const PXMetadataUI&) const = default;
};

// The "metadata" member of an object.
struct PXMetadata {
  std::string OriginalName;
  JSON Extension;       // null when absent
  JSON ExtensionPoint;  // null when absent
  bool RcCompatible = false;
  JSONMap Service;
  JSONMap Plan;
  JSONMap Deployment;
  JSONMap Callbacks;
  JSONMap Pricing;
  PXMetadataUI UI;
  NullableMap<JSON> Other;

  bool operator==(const PXMetadata&) const = default;
};

// The English texts of an object's overview.
struct PXOverviewText {
  std::string Description;
  std::string DisplayName;
  std::string LongDescription;

  bool operator==(const PXOverviewText&) const = default;
};

// The "overview_ui" member of an object.
struct PXOverviewUI {
  PXOverviewText En;

  bool operator==(const PXOverviewUI&) const = default;
};

struct PXobject {
  bool Active = false;
  std::string CatalogCrn;
  NullableList<Ref<PXobject>> Children;  // an element may be null
  Time Created;
  bool Disabled = false;
  std::string ID;
  PXImages Images;
  std::string Kind;
  PXMetadata Metadata;
  std::string Name;
  PXOverviewUI OverviewUI;
  std::string ParentID;
  std::string ParentURL;
  PXProvider Provider;
  NullableList<std::string> Tags;
  NullableList<std::string> PricingTags;
  Time Updated;
  std::string URL;
  std::vector<std::string> Parents;
  bool Group = false;

  bool operator==(const PXobject&) const = default;
};

using PXSearchResult = Page<PXobject>;

KT_MODELS_DECLARE_CODEC(PXProvider)
KT_MODELS_DECLARE_CODEC(PXImages)
KT_MODELS_DECLARE_CODEC(PXMetadataUI)
KT_MODELS_DECLARE_CODEC(PXMetadata)
KT_MODELS_DECLARE_CODEC(PXOverviewText)
KT_MODELS_DECLARE_CODEC(PXOverviewUI)
KT_MODELS_DECLARE_CODEC(PXobject)
KT_MODELS_DECLARE_CODEC(PXSearchResult)

}  // namespace kt::models
