// The walk over catalogs, their offerings and the versions of each kind with
// substring queries.
#include <optional>
#include <vector>

#include "plugin/api/endpoint.h"
#include "plugin/api/operation.h"
#include "plugin/i18n/i18n.h"
#include "sdk/common/text.h"

namespace kt::api {

namespace {

// Case-insensitive substring match, or the exact ID; an empty query matches.
class Matcher {
 public:
  explicit Matcher(const std::string& query) : query_(query), lowered_(sdk::UnicodeLower(query)) {}
  bool operator()(const std::string& text, const std::string& id) const {
    return sdk::UnicodeLower(text).find(lowered_) != std::string::npos || id == query_;
  }

 private:
  std::string query_;
  std::string lowered_;
};

// How much of an unexpected answer the error shows.
constexpr std::size_t kBodyExcerpt = 512;

// The offering with only the kinds that keep at least one matching version.
models::Offering FilteredOffering(const models::Offering& offering, const std::string& catalogLabel,
                                  const Matcher& versionMatches) {
  models::Offering copy = offering;
  copy.CatalogName = catalogLabel;
  copy.Kinds.clear();
  for (const auto& kind : offering.Kinds) {
    models::Kind kept = kind;
    kept.Versions.clear();
    for (const auto& v : kind.Versions) {
      if (versionMatches(v.Version, v.ID)) kept.Versions.push_back(v);
    }
    if (!kept.Versions.empty()) copy.Kinds.push_back(std::move(kept));
  }
  return copy;
}

}  // namespace

sdk::Result<std::vector<models::Catalog>> KantileEndpoint::Search(const std::string& catalogQuery,
                                                                  const std::string& offeringQuery,
                                                                  const std::string& versionQuery) {
  models::Catalogs page;
  auto resp = makeRequest("GET", "/api/v1-beta/catalogs", {}, ResultTarget::Record(&page));
  if (!resp) return std::unexpected(WrapError(Wrap::kLower, resp.error()));
  if (resp->StatusCode != 200) {
    return sdk::Fail(kt::i18n::T("Error response from server. Status code: {{.StatusCode}}. Error: {{.Error}}",
                                 {{"StatusCode", std::to_string(resp->StatusCode)},
                                  {"Error", sdk::rest::ShownBodyOnOneLine(resp->Body, kBodyExcerpt)}}),
                     "api.UnexpectedStatus", resp->StatusCode);
  }

  const Matcher catalogMatches(catalogQuery);
  const Matcher offeringMatches(offeringQuery);
  const Matcher versionMatches(versionQuery);
  std::vector<models::Catalog> result;
  // A catalog whose offerings could not be fetched would be missing from the
  // result, so any failed fetch fails the search once the walk is done.
  std::optional<sdk::Error> fetchError;

  // The offerings pages of the matching catalogs are fetched together. Each
  // page is decoded and filtered as soon as it is there and then let go, so
  // that the walk holds what matched and the pages in flight only; the
  // catalogs are then taken in listing order.
  std::vector<const models::Catalog*> matching;
  for (const auto& catalog : page.Resources) {
    if (catalogMatches(catalog.Label, catalog.ID)) matching.push_back(&catalog);
  }
  std::vector<models::Offerings> pages(matching.size());
  std::vector<std::optional<models::Catalog>> kept(matching.size());
  std::vector<std::optional<sdk::Error>> errors(matching.size());
  std::vector<BatchRequest> batch;
  batch.reserve(matching.size());
  for (std::size_t i = 0; i < matching.size(); ++i) {
    batch.push_back(
        {FillPath("/api/v1-beta/catalogs/{}/offerings", {matching[i]->ID}), ResultTarget::Record(&pages[i])});
  }
  makeRequests(batch, [&](std::size_t i, sdk::Result<sdk::rest::Response>&& fetched) {
    models::Offerings taken = std::move(pages[i]);
    pages[i] = {};
    if (!fetched) {
      errors[i] = fetched.error();
      return;
    }
    const models::Catalog& catalog = *matching[i];
    models::Catalog copy = catalog;
    for (const auto& offering : taken.Resources) {
      if (!offeringMatches(offering.Label, offering.ID)) continue;
      copy.Offerings.push_back(FilteredOffering(offering, catalog.Label, versionMatches));
    }
    if (!copy.Offerings.empty()) kept[i] = std::move(copy);
  });

  for (std::size_t i = 0; i < matching.size(); ++i) {
    if (errors[i]) fetchError = std::move(errors[i]);
    if (kept[i]) result.push_back(std::move(*kept[i]));
  }
  if (fetchError) return std::unexpected(*fetchError);
  return result;
}

}  // namespace kt::api
