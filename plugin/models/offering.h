// An offering (one product in a catalog), its rating, and a page of offerings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin/models/feature.h"
#include "plugin/models/json.h"
#include "plugin/models/kind.h"
#include "plugin/models/page.h"
#include "plugin/models/time.h"

namespace kt::models {

struct Rating {
  int64_t OneStartCount = 0;
  int64_t TwoStartCount = 0;
  int64_t ThreeStartCount = 0;
  int64_t FourStartCount = 0;

  bool operator==(const Rating&) const = default;
};

struct Offering {
  std::string ID;
  std::string CaldrixID;  // key "_id": the document identifier of the service's store
  std::string Rev;        // key "_rev": sent back unchanged on update
  std::string URL;
  std::string CRN;
  std::optional<I18n> LabelI18n;
  std::string Label;
  std::string Name;
  std::string OfferingIconURL;
  std::string OfferingDocsURL;
  std::string OfferingSupportURL;
  std::vector<std::string> Tags;
  struct Rating Rating;
  Time Created;
  Time Updated;
  std::optional<I18n> ShortDescriptionI18n;
  std::string ShortDescription;
  std::optional<I18n> LongDescriptionI18n;
  std::string LongDescription;
  std::vector<FeatureBullet> Features;
  std::vector<Kind> Kinds;
  bool ZoltPublishApproved = false;
  bool PublicPublishApproved = false;
  std::string PublishOriginalCRN;  // key "public_original_crn"
  std::string CatalogID;
  std::string CatalogName;
  JSONMap Metadata;
  std::string Disclaimer;
  bool Hidden = false;
  std::string Provider;

  bool operator==(const Offering&) const = default;
};

using Offerings = Page<Offering>;

KT_MODELS_DECLARE_CODEC(Rating)
KT_MODELS_DECLARE_CODEC(Offering)
KT_MODELS_DECLARE_CODEC(Offerings)

// As DecodeJSONStream of a page of offerings, handing each offering of the
// page to `each` as soon as it is read, in order, and null where the page's
// list begins (again, for a repeated member: forget what came before). `each`
// may take an offering's contents; what it leaves stays in the page. If
// decoding fails, `each` may have seen offerings, the last one incomplete.
sdk::Status DecodeOfferingsStream(TextSource& source, Offerings& out, const std::function<void(Offering*)>& each);

}  // namespace kt::models
