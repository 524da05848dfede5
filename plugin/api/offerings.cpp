// Offering operations.
#include "plugin/api/endpoint.h"
#include "plugin/api/operation.h"

namespace kt::api {

namespace {

constexpr Operation kGetOfferings{"GET", "/api/v1-beta/catalogs/{}/offerings", 200, Wrap::kLower};
// The marks are filled by position, so the values must come as catalog, selection, digest, which
// is not the parameter order of GetPublicOfferings.
constexpr Operation kGetPublicOfferings{"GET", "/api/v1-beta/offerings?catalog={}&select={}&digest={}", 200,
                                        Wrap::kLower};
constexpr Operation kGetOffering{"GET", "/api/v1-beta/catalogs/{}/offerings/{}", 200, Wrap::kLower};
constexpr Operation kUpdateOffering{"PUT", "/api/v1-beta/catalogs/{}/offerings/{}", 200, Wrap::kLower};
// Success here is 201 alone; a 200 answer to the import would come back as a status error.
constexpr Operation kImportOffering{"POST", "/api/v1-beta/catalogs/{}/import/offerings?zipurl={}&includeConfig={}",
                                    201, Wrap::kLower};
constexpr Operation kDeleteOffering{"DELETE", "/api/v1-beta/catalogs/{}/offerings/{}", 200, Wrap::kLower};

}  // namespace

// Also the source of lookupOfferingID's entries, so a failure here ends a deletion before its
// request is sent.
sdk::Result<models::Offerings> KantileEndpoint::GetOfferings(const std::string& catalogID) {
  return Fetch<models::Offerings>(*this, kGetOfferings, FillPath(kGetOfferings.path, {catalogID}));
}

sdk::Result<models::Offerings> KantileEndpoint::GetOfferingsEach(const std::string& catalogID,
                                                                 const std::function<void(models::Offering*)>& each) {
  models::Offerings page;
  std::size_t handed = 0;  // offerings of the page's list handed over while the answer arrived
  auto counted = [&](models::Offering* o) {
    handed = o == nullptr ? 0 : handed + 1;
    each(o);
  };
  auto into = ResultTarget::RecordStreamedBy(
      &page, [&](models::TextSource& source) { return models::DecodeOfferingsStream(source, page, counted); });
  if (auto st = Perform(*this, kGetOfferings, FillPath(kGetOfferings.path, {catalogID}), {}, into); !st) {
    return std::unexpected(st.error());
  }
  // Decoded whole (a trace shows the answer), or the list that was handed
  // over is not the page's (a repeated member ended it as null).
  if (handed != page.Resources.size()) {
    each(nullptr);
    for (auto& o : page.Resources) each(&o);
  }
  return page;
}

sdk::Result<models::Offerings> KantileEndpoint::GetPublicOfferings(const std::string& selection,
                                                                   const std::string& catalogID, bool digest) {
  return Fetch<models::Offerings>(
      *this, kGetPublicOfferings, FillPath(kGetPublicOfferings.path, {catalogID, selection, digest ? "true" : "false"}));
}

sdk::Result<models::Offering> KantileEndpoint::GetOffering(const std::string& catalogID,
                                                           const std::string& offeringID) {
  return Fetch<models::Offering>(*this, kGetOffering, FillPath(kGetOffering.path, {catalogID, offeringID}));
}

sdk::Result<models::Stored<models::Offering>> KantileEndpoint::GetStoredOffering(const std::string& catalogID,
                                                                                const std::string& offeringID) {
  models::Stored<models::Offering> out;
  if (auto st = Perform(*this, kGetOffering, FillPath(kGetOffering.path, {catalogID, offeringID}), {},
                        ResultTarget::RecordAndDocument(&out));
      !st)
    return std::unexpected(st.error());
  if (auto st = RequireObject(out.document, "Offering"); !st) return std::unexpected(st.error());
  return out;
}

sdk::Status KantileEndpoint::UpdateOffering(const std::string& catalogID, const std::string& offeringID,
                                            const models::Stored<models::Offering>& offering) {
  return Perform(*this, kUpdateOffering, FillPath(kUpdateOffering.path, {catalogID, offeringID}),
                 models::Dump(offering.document), ResultTarget());
}

sdk::Status KantileEndpoint::ImportOffering(const std::string& catalog, const std::string& zipURL,
                                            const std::string& includeConfig) {
  auto id = lookupCatalogID(catalog);
  if (!id) return std::unexpected(id.error());
  return Perform(*this, kImportOffering, FillPath(kImportOffering.path, {*id, zipURL, includeConfig}), {},
                 ResultTarget());
}

sdk::Status KantileEndpoint::DeleteOffering(const std::string& catalog, const std::string& offering) {
  auto catalogID = lookupCatalogID(catalog);
  if (!catalogID) return std::unexpected(catalogID.error());
  auto offeringID = lookupOfferingID(*catalogID, offering);
  if (!offeringID) return std::unexpected(offeringID.error());
  return Perform(*this, kDeleteOffering, FillPath(kDeleteOffering.path, {*catalogID, *offeringID}), {}, ResultTarget());
}

}  // namespace kt::api
