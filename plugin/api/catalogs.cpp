// Catalog operations.
#include "plugin/api/endpoint.h"
#include "plugin/api/operation.h"

namespace kt::api {

namespace {

constexpr Operation kListCatalogs{"GET", "/api/v1-beta/catalogs", 200, Wrap::kLower};
constexpr Operation kGetCatalog{"GET", "/api/v1-beta/catalogs/{}", 200, Wrap::kLower};
constexpr Operation kGetCatalogContext{"GET", "/ui/v1/catalogs/{}/context", 200, Wrap::kLower};
constexpr Operation kCreateCatalog{"POST", "/api/v1-beta/catalogs", 201, Wrap::kLower};
constexpr Operation kUpdateCatalog{"PUT", "/api/v1-beta/catalogs/{}", 200, Wrap::kLower};
constexpr Operation kDeleteCatalog{"DELETE", "/api/v1-beta/catalogs/{}", 200, Wrap::kLower};

}  // namespace

sdk::Result<models::NullableList<models::Catalog>> KantileEndpoint::ListCatalogs() {
  auto page = Fetch<models::Catalogs>(*this, kListCatalogs, kListCatalogs.path);
  if (!page) return std::unexpected(page.error());
  return std::move(page->Resources);
}

sdk::Result<models::Catalog> KantileEndpoint::GetCatalog(const std::string& catalog) {
  auto id = lookupCatalogID(catalog);
  if (!id) return std::unexpected(id.error());
  return Fetch<models::Catalog>(*this, kGetCatalog, FillPath(kGetCatalog.path, {*id}));
}

sdk::Result<models::CatalogContext> KantileEndpoint::GetCatalogContext(const std::string& catalog) {
  auto id = lookupCatalogID(catalog);
  if (!id) return std::unexpected(id.error());
  return Fetch<models::CatalogContext>(*this, kGetCatalogContext, FillPath(kGetCatalogContext.path, {*id}));
}

sdk::Status KantileEndpoint::CreateCatalog(const std::string& label, const std::string& resourceGroupID,
                                           const std::string& shortDescription) {
  models::JSON body = models::JSON::object();
  body["label"] = label;
  body["resource_group_id"] = resourceGroupID;
  body["short_description"] = shortDescription;
  return Perform(*this, kCreateCatalog, kCreateCatalog.path, models::Dump(body), ResultTarget());
}

sdk::Result<models::Stored<models::Catalog>> KantileEndpoint::GetStoredCatalog(const std::string& catalog) {
  auto id = lookupCatalogID(catalog);
  if (!id) return std::unexpected(id.error());
  models::Stored<models::Catalog> out;
  if (auto st = Perform(*this, kGetCatalog, FillPath(kGetCatalog.path, {*id}), {},
                        ResultTarget::RecordAndDocument(&out));
      !st)
    return std::unexpected(st.error());
  if (auto st = RequireObject(out.document, "Catalog"); !st) return std::unexpected(st.error());
  return out;
}

sdk::Status KantileEndpoint::UpdateCatalog(const models::Stored<models::Catalog>& catalog) {
  return Perform(*this, kUpdateCatalog, FillPath(kUpdateCatalog.path, {catalog.record.ID}),
                 models::Dump(catalog.document), ResultTarget());
}

sdk::Status KantileEndpoint::DeleteCatalog(const std::string& catalog) {
  auto id = lookupCatalogID(catalog);
  if (!id) return std::unexpected(id.error());
  return Perform(*this, kDeleteCatalog, FillPath(kDeleteCatalog.path, {*id}), {}, ResultTarget());
}

}  // namespace kt::api
