#include "plugin/models/offering.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

// The quoted text is what appears in the JSON, so renaming a member leaves the format alone, while
// changing a key breaks the exchange with stored or remote data.
const detail::FieldDef<Rating> kRatingFields[] = {
    KT_FIELD_OMITEMPTY(Rating, "one_start_count", OneStartCount),
    KT_FIELD_OMITEMPTY(Rating, "two_start_count", TwoStartCount),
    KT_FIELD_OMITEMPTY(Rating, "three_start_count", ThreeStartCount),
    KT_FIELD_OMITEMPTY(Rating, "four_start_count", FourStartCount),
};

// id and _id are separate keys with separate members, so neither stands in for the other. The key
// public_original_crn fills PublishOriginalCRN, although the two names differ.
const detail::FieldDef<Offering> kOfferingFields[] = {
    KT_FIELD_OMITEMPTY(Offering, "id", ID),
    KT_FIELD_OMITEMPTY(Offering, "_id", CaldrixID),
    KT_FIELD_OMITEMPTY(Offering, "_rev", Rev),
    KT_FIELD_OMITEMPTY(Offering, "url", URL),
    KT_FIELD_OMITEMPTY(Offering, "crn", CRN),
    KT_FIELD_OMITEMPTY(Offering, "label_i18n", LabelI18n),
    KT_FIELD_OMITEMPTY(Offering, "label", Label),
    KT_FIELD_OMITEMPTY(Offering, "name", Name),
    KT_FIELD_OMITEMPTY(Offering, "offering_icon_url", OfferingIconURL),
    KT_FIELD_OMITEMPTY(Offering, "offering_docs_url", OfferingDocsURL),
    KT_FIELD_OMITEMPTY(Offering, "offering_support_url", OfferingSupportURL),
    KT_FIELD_OMITEMPTY(Offering, "tags", Tags),
    KT_FIELD(Offering, "rating", Rating),
    KT_FIELD(Offering, "created", Created),
    KT_FIELD(Offering, "updated", Updated),
    KT_FIELD_OMITEMPTY(Offering, "short_description_i18n", ShortDescriptionI18n),
    KT_FIELD_OMITEMPTY(Offering, "short_description", ShortDescription),
    KT_FIELD_OMITEMPTY(Offering, "long_description_i18n", LongDescriptionI18n),
    KT_FIELD_OMITEMPTY(Offering, "long_description", LongDescription),
    KT_FIELD_OMITEMPTY(Offering, "features", Features),
    KT_FIELD_OMITEMPTY(Offering, "kinds", Kinds),
    KT_FIELD_OMITEMPTY(Offering, "zolt_publish_approved", ZoltPublishApproved),
    KT_FIELD_OMITEMPTY(Offering, "public_publish_approved", PublicPublishApproved),
    KT_FIELD_OMITEMPTY(Offering, "public_original_crn", PublishOriginalCRN),
    KT_FIELD(Offering, "catalog_id", CatalogID),
    KT_FIELD(Offering, "catalog_name", CatalogName),
    KT_FIELD_OMITEMPTY(Offering, "metadata", Metadata),
    KT_FIELD_OMITEMPTY(Offering, "disclaimer", Disclaimer),
    KT_FIELD(Offering, "hidden", Hidden),
    KT_FIELD(Offering, "provider", Provider),
};

// KT_PAGE_FIELDS yields the whole initialiser, braces included, so Offerings must have the members
// that macro names.
const detail::FieldDef<Offerings> kOfferingsFields[] = KT_PAGE_FIELDS(Offerings);

}  // namespace

KT_MODELS_DEFINE_RECORD(Rating, kRatingFields)
KT_MODELS_DEFINE_RECORD(Offering, kOfferingFields)
KT_MODELS_DEFINE_RECORD(Offerings, kOfferingsFields)

sdk::Status DecodeOfferingsStream(TextSource& source, Offerings& out, const std::function<void(Offering*)>& each) {
  return detail::DecodeStream(source, out, "Offerings", [&](detail::Decoder& d) {
    d.SetEach(&detail::ListOps<Offering>::kOps, [&each](void* element) { each(static_cast<Offering*>(element)); });
  });
}

}  // namespace kt::models
