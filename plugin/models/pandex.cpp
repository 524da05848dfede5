/*
 * Maps the global catalog records to JSON. Each table pairs JSON keys with struct members, and the
 * KT_MODELS_DEFINE_RECORD lines at the end join each table to its type to supply the codec
 * declared in pandex.h. The records nest, from a search page to its objects and on to their
 * metadata, images, provider and overview texts, so one codec relies on another through the
 * declarations in records_codec.h. The tables are constant, so they hold no state between calls.
 */
#include "plugin/models/pandex.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

const detail::FieldDef<PXProvider> kPXProviderFields[] = {
    KT_FIELD_OMITEMPTY(PXProvider, "name", Name),
};

const detail::FieldDef<PXImages> kPXImagesFields[] = {
    KT_FIELD_OMITEMPTY(PXImages, "feature_image", FeatureImage),
    KT_FIELD_OMITEMPTY(PXImages, "image", Image),
    KT_FIELD_OMITEMPTY(PXImages, "medium_image", MediumImage),
    KT_FIELD_OMITEMPTY(PXImages, "small_image", SmallImage),
};

// The map of urls uses KT_FIELD, as "other" does in PXMetadata, while the remaining entries here
// use KT_FIELD_OMITEMPTY. Keep each key with its macro when entries are moved or copied.
const detail::FieldDef<PXMetadataUI> kPXMetadataUIFields[] = {
    KT_FIELD_OMITEMPTY(PXMetadataUI, "hidden", Hidden),
    KT_FIELD_OMITEMPTY(PXMetadataUI, "embeddable_dashboard", EmbeddableDashboard),
    KT_FIELD_OMITEMPTY(PXMetadataUI, "side_by_side_index", SideBySideIndex),
    KT_FIELD_OMITEMPTY(PXMetadataUI, "no_upgrade_next_step", NoUpgradeNextStep),
    KT_FIELD(PXMetadataUI, "urls", Urls),
    KT_FIELD_OMITEMPTY(PXMetadataUI, "primary_offering_id", PrimaryOfferingID),
};

const detail::FieldDef<PXMetadata> kPXMetadataFields[] = {
    KT_FIELD(PXMetadata, "original_name", OriginalName),
    KT_FIELD_OMITEMPTY(PXMetadata, "extension", Extension),
    KT_FIELD_OMITEMPTY(PXMetadata, "extension_point", ExtensionPoint),
    KT_FIELD(PXMetadata, "rc_compatible", RcCompatible),
    KT_FIELD_OMITEMPTY(PXMetadata, "service", Service),
    KT_FIELD_OMITEMPTY(PXMetadata, "plan", Plan),
    KT_FIELD_OMITEMPTY(PXMetadata, "deployment", Deployment),
    KT_FIELD_OMITEMPTY(PXMetadata, "callbacks", Callbacks),
    KT_FIELD_OMITEMPTY(PXMetadata, "pricing", Pricing),
    KT_FIELD(PXMetadata, "ui", UI),
    KT_FIELD(PXMetadata, "other", Other),
};

const detail::FieldDef<PXOverviewText> kPXOverviewTextFields[] = {
    KT_FIELD(PXOverviewText, "description", Description),
    KT_FIELD(PXOverviewText, "display_name", DisplayName),
    KT_FIELD(PXOverviewText, "long_description", LongDescription),
};

// English is the one language with an entry, so a text in another language has no member to be
// stored in.
const detail::FieldDef<PXOverviewUI> kPXOverviewUIFields[] = {
    KT_FIELD(PXOverviewUI, "en", En),
};

// Children holds references to PXobject itself, so the same table serves every level of the tree.
// The list members children, tags and pricing_tags are NullableList and use KT_FIELD; parents is a
// plain vector and uses KT_FIELD_OMITEMPTY.
const detail::FieldDef<PXobject> kPXobjectFields[] = {
    KT_FIELD(PXobject, "active", Active),
    KT_FIELD(PXobject, "catalog_crn", CatalogCrn),
    KT_FIELD(PXobject, "children", Children),
    KT_FIELD(PXobject, "created", Created),
    KT_FIELD(PXobject, "disabled", Disabled),
    KT_FIELD(PXobject, "id", ID),
    KT_FIELD(PXobject, "images", Images),
    KT_FIELD(PXobject, "kind", Kind),
    KT_FIELD(PXobject, "metadata", Metadata),
    KT_FIELD(PXobject, "name", Name),
    KT_FIELD(PXobject, "overview_ui", OverviewUI),
    KT_FIELD(PXobject, "parent_id", ParentID),
    KT_FIELD(PXobject, "parent_url", ParentURL),
    KT_FIELD(PXobject, "provider", Provider),
    KT_FIELD(PXobject, "tags", Tags),
    KT_FIELD(PXobject, "pricing_tags", PricingTags),
    KT_FIELD(PXobject, "updated", Updated),
    KT_FIELD(PXobject, "url", URL),
    KT_FIELD_OMITEMPTY(PXobject, "parents", Parents),
    KT_FIELD(PXobject, "group", Group),
};

const detail::FieldDef<PXSearchResult> kPXSearchResultFields[] = KT_PAGE_FIELDS(PXSearchResult);

}  // namespace

// These lines stand outside the unnamed namespace because other sources use the codecs, while the
// tables stay private to this source. The eight types match the eight KT_MODELS_DECLARE_CODEC
// lines in pandex.h.
KT_MODELS_DEFINE_RECORD(PXProvider, kPXProviderFields)
KT_MODELS_DEFINE_RECORD(PXImages, kPXImagesFields)
KT_MODELS_DEFINE_RECORD(PXMetadataUI, kPXMetadataUIFields)
KT_MODELS_DEFINE_RECORD(PXMetadata, kPXMetadataFields)
KT_MODELS_DEFINE_RECORD(PXOverviewText, kPXOverviewTextFields)
KT_MODELS_DEFINE_RECORD(PXOverviewUI, kPXOverviewUIFields)
KT_MODELS_DEFINE_RECORD(PXobject, kPXobjectFields)
KT_MODELS_DEFINE_RECORD(PXSearchResult, kPXSearchResultFields)

}  // namespace kt::models
