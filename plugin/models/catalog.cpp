/*
 * Maps a catalog record and a page of them to and from JSON through two tables, one row per JSON
 * key. The macros at the end build the readers, the writer and the public decode and encode
 * functions from each table, so adding a row is enough to cover a new member. Rows are written in
 * table order.
 */
#include "plugin/models/catalog.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

// OwningAccount has no key: it is neither read nor written.
const detail::FieldDef<Catalog> kCatalogFields[] = {
    KT_FIELD_OMITEMPTY(Catalog, "id", ID),
    KT_FIELD_OMITEMPTY(Catalog, "label_i_18_n", LabelI18n),
    KT_FIELD_OMITEMPTY(Catalog, "label", Label),
    KT_FIELD_OMITEMPTY(Catalog, "short_description_i_18_n", ShortDescriptionI18n),
    KT_FIELD_OMITEMPTY(Catalog, "short_description", ShortDescription),
    KT_FIELD_OMITEMPTY(Catalog, "catalog_icon_url", CatalogIconURL),
    KT_FIELD_OMITEMPTY(Catalog, "tags", Tags),
    KT_FIELD_OMITEMPTY(Catalog, "url", URL),
    KT_FIELD_OMITEMPTY(Catalog, "crn", CRN),
    KT_FIELD_OMITEMPTY(Catalog, "offerings_url", OfferingsURL),
    KT_FIELD_OMITEMPTY(Catalog, "features", Features),
    KT_FIELD_OMITEMPTY(Catalog, "disabled", Disabled),
    KT_FIELD(Catalog, "created", Created),
    KT_FIELD(Catalog, "updated", Updated),
    KT_FIELD_OMITEMPTY(Catalog, "resource_group_id", ResourceGroupID),
    KT_FIELD(Catalog, "catalog_filters", CatalogFilters),
    KT_FIELD_OMITEMPTY(Catalog, "offerings", Offerings),
};

const detail::FieldDef<Catalogs> kCatalogsFields[] = KT_PAGE_FIELDS(Catalogs);

}  // namespace

// The table must fit 64 rows, checked at compile time, because a record's frame marks set fields
// in a 64-bit mask.
KT_MODELS_DEFINE_RECORD(Catalog, kCatalogFields)
KT_MODELS_DEFINE_RECORD(Catalogs, kCatalogsFields)

}  // namespace kt::models
