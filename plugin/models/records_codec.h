// Readers and writers of every record, declared for the record sources so that
// a record can read and write the records it holds.
#pragma once

#include "plugin/models/codec.h"
#include "plugin/models/models.h"

namespace kt::models::detail {

// Declares the three overloads that a record needs: two readers, which fill `out` and report by
// bool, and one writer, which leaves its record unchanged. The overload is picked by the record
// type, so State, for example, gets ReadScalar(Decoder&, State&, const Scalar&) beside the same
// function for Version. The expansion ends in a semicolon, so the uses below carry none.
#define KT_MODELS_DECLARE_DETAIL(Type)                    \
  bool ReadScalar(Decoder& d, Type& out, const Scalar& s); \
  bool ReadOpen(Decoder& d, Type& out, bool object);       \
  void WriteValue(Writer& w, const Type& in);

// These are declarations only, so their order is free even where records contain each other:
// Version can come before Configuration, which it holds. Pages such as Offerings and
// PXSearchResult are aliases of Page with different element types, hence distinct types with
// overloads of their own. A new record that others hold needs a line here.
KT_MODELS_DECLARE_DETAIL(FeatureBullet)
KT_MODELS_DECLARE_DETAIL(Catalog)
KT_MODELS_DECLARE_DETAIL(Catalogs)
KT_MODELS_DECLARE_DETAIL(Rating)
KT_MODELS_DECLARE_DETAIL(Offering)
KT_MODELS_DECLARE_DETAIL(Offerings)
KT_MODELS_DECLARE_DETAIL(Kind)
KT_MODELS_DECLARE_DETAIL(Plan)
KT_MODELS_DECLARE_DETAIL(Deployment)
KT_MODELS_DECLARE_DETAIL(Version)
KT_MODELS_DECLARE_DETAIL(Configuration)
KT_MODELS_DECLARE_DETAIL(Resource)
KT_MODELS_DECLARE_DETAIL(Script)
KT_MODELS_DECLARE_DETAIL(Entitlement)
KT_MODELS_DECLARE_DETAIL(License)
KT_MODELS_DECLARE_DETAIL(State)
KT_MODELS_DECLARE_DETAIL(JobInformation)
KT_MODELS_DECLARE_DETAIL(FilterTerms)
KT_MODELS_DECLARE_DETAIL(CategoryFilter)
KT_MODELS_DECLARE_DETAIL(IDFilter)
KT_MODELS_DECLARE_DETAIL(FilterSettings)
KT_MODELS_DECLARE_DETAIL(AccountFilter)
KT_MODELS_DECLARE_DETAIL(AvailableFilters)
KT_MODELS_DECLARE_DETAIL(CategoryLabel)
KT_MODELS_DECLARE_DETAIL(LandingContext)
KT_MODELS_DECLARE_DETAIL(CatalogContext)
KT_MODELS_DECLARE_DETAIL(WorkspaceConfig)
KT_MODELS_DECLARE_DETAIL(OfferingRequestBody)
KT_MODELS_DECLARE_DETAIL(InstallTarget)
KT_MODELS_DECLARE_DETAIL(Target)
KT_MODELS_DECLARE_DETAIL(ValidationStatus)
KT_MODELS_DECLARE_DETAIL(PreinstallStatus)
KT_MODELS_DECLARE_DETAIL(PXProvider)
KT_MODELS_DECLARE_DETAIL(PXImages)
KT_MODELS_DECLARE_DETAIL(PXMetadataUI)
KT_MODELS_DECLARE_DETAIL(PXMetadata)
KT_MODELS_DECLARE_DETAIL(PXOverviewText)
KT_MODELS_DECLARE_DETAIL(PXOverviewUI)
KT_MODELS_DECLARE_DETAIL(PXobject)
KT_MODELS_DECLARE_DETAIL(PXSearchResult)

#undef KT_MODELS_DECLARE_DETAIL

}  // namespace kt::models::detail

// The fields of a list page, for one element type.
#define KT_PAGE_FIELDS(PageType)                          \
  {                                                       \
    KT_FIELD(PageType, "offset", Offset),                 \
    KT_FIELD(PageType, "limit", Limit),                   \
    KT_FIELD(PageType, "total_count", TotalCount),        \
    KT_FIELD(PageType, "first", First),                   \
    KT_FIELD(PageType, "next", Next),                     \
    KT_FIELD(PageType, "resources", Resources),           \
  }
