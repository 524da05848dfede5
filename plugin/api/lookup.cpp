// Resolution of a catalog or offering text (an ID, or a label in any letter
// case) to the ID of the one entry it names.
#include "plugin/api/endpoint.h"
#include "plugin/errors/errors.h"
#include "sdk/common/text.h"

namespace kt::api {

namespace {

// The ID of the only entry whose ID equals the text or whose label equals it
// ignoring case; `notFound` or `ambiguous` otherwise.
template <class Entry>
sdk::Result<std::string> Resolve(const std::vector<Entry>& entries, const std::string& text,
                                 const sdk::Error& notFound, const sdk::Error& ambiguous) {
  const std::string lowered = sdk::UnicodeLower(text);
  int matches = 0;
  std::string id;
  for (const auto& e : entries) {
    if (e.ID == text || sdk::UnicodeLower(e.Label) == lowered) {
      ++matches;
      id = e.ID;
    }
  }
  if (matches == 0) return std::unexpected(notFound);
  if (matches > 1) return std::unexpected(ambiguous);
  return id;
}

}  // namespace

sdk::Result<std::string> KantileEndpoint::lookupCatalogID(const std::string& catalog) {
  auto catalogs = ListCatalogs();
  if (!catalogs) return std::unexpected(catalogs.error());
  return Resolve(*catalogs, catalog, errors::ErrCatalogNotFound(), errors::ErrCatalogAmbiguous());
}

sdk::Result<std::string> KantileEndpoint::lookupOfferingID(const std::string& catalogID,
                                                           const std::string& offering) {
  auto offerings = GetOfferings(catalogID);
  if (!offerings) return std::unexpected(offerings.error());
  return Resolve(static_cast<const std::vector<models::Offering>&>(offerings->Resources), offering,
                 errors::ErrOfferingNotFound(), errors::ErrOfferingAmbiguous());
}

}  // namespace kt::api
