/*
 * Ties the members of the label and the two permission records to their JSON keys, one table per
 * record. The definitions at the end build each record's codec from its table, so a member without
 * a row there has no key.
 */
#include "plugin/models/contexts.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

const detail::FieldDef<CategoryLabel> kCategoryLabelFields[] = {
    KT_FIELD(CategoryLabel, "id", ID),
    KT_FIELD(CategoryLabel, "text", Text),
    KT_FIELD(CategoryLabel, "type", Type),
};

const detail::FieldDef<LandingContext> kLandingContextFields[] = {
    KT_FIELD(LandingContext, "account_filters", AccountFilter),
    KT_FIELD(LandingContext, "can_create", CanCreate),
    KT_FIELD(LandingContext, "can_manage_account", CanManageAccount),
};

// Key and member names don't always match word for word: "can_approve_publish_public" fills
// CanApprovePublicPublish. Pair them by row when adding a permission, not by spelling.
const detail::FieldDef<CatalogContext> kCatalogContextFields[] = {
    KT_FIELD(CatalogContext, "account_filters", AccountFilter),
    KT_FIELD(CatalogContext, "can_approve_publish_zolt", CanApprovePublishZolt),
    KT_FIELD(CatalogContext, "can_approve_publish_public", CanApprovePublicPublish),
    KT_FIELD(CatalogContext, "can_bind_entitlement", CanBindEntitlement),
    KT_FIELD(CatalogContext, "can_create_workspace", CanCreateWorkspace),
    KT_FIELD(CatalogContext, "can_delete", CanDelete),
    KT_FIELD(CatalogContext, "can_promote", CanPromote),
    KT_FIELD(CatalogContext, "can_read_workspace", CanReadWorkspace),
    KT_FIELD(CatalogContext, "can_update", CanUpdate),
    KT_FIELD(CatalogContext, "catalog_filters", CatalogFilters),
    KT_FIELD(CatalogContext, "labels", Labels),
};

}  // namespace

// These stay below the tables they name and in the namespace where the header declares the codecs.
KT_MODELS_DEFINE_RECORD(CategoryLabel, kCategoryLabelFields)
KT_MODELS_DEFINE_RECORD(LandingContext, kLandingContextFields)
KT_MODELS_DEFINE_RECORD(CatalogContext, kCatalogContextFields)

}  // namespace kt::models
