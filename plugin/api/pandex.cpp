// Operations of the global service catalog.
#include <fmt/format.h>

#include "plugin/api/endpoint.h"
#include "plugin/api/escape.h"
#include "plugin/api/operation.h"

namespace kt::api {

namespace {

// An object of the global catalog that only allowed users may read.
constexpr const char* kProbePath = "/api/v1/f5b77d70-a731-11e9-9a26-9d4beaad98f9";
// The depth value is not settled; its key goes with the literal text "%s".
constexpr Operation kGetCategories{"GET", "/api/v1/catalog_features_categories?complete=true&depth=%25s", 200,
                                   Wrap::kUpper, Service::kPandex};
constexpr Operation kGetPXObject{"GET", "/api/v1/{}", 200, Wrap::kUpper, Service::kPandex};
// The colon after "name" belongs to the template and stays, while a colon inside the filled-in
// value becomes "%3A".
constexpr Operation kSearchByName{"GET", "/api/v1/?q=name:{}", 200, Wrap::kUpper, Service::kPandex};
// Ends at the "?" because SearchServices appends its own query text.
constexpr Operation kSearchServices{"GET", "/api/v1/?", 200, Wrap::kLower, Service::kPandex};

}  // namespace

bool KantileEndpoint::IsWhitelisted() { return makePXRequest("GET", kProbePath, {}, ResultTarget()).has_value(); }

sdk::Result<std::optional<models::JSON>> KantileEndpoint::GetCategories() {
  auto object = Fetch<models::PXobject>(*this, kGetCategories, kGetCategories.path);
  if (!object) return std::unexpected(object.error());
  const auto& other = object->Metadata.Other;
  auto it = other.find("categories");
  // An object without categories is a success with an empty optional, not an error.
  if (it == other.end()) return std::optional<models::JSON>();
  return std::optional<models::JSON>(it->second);
}

sdk::Result<models::PXobject> KantileEndpoint::GetPXObject(const std::string& objectID) {
  return Fetch<models::PXobject>(*this, kGetPXObject, FillPath(kGetPXObject.path, {objectID}));
}

sdk::Result<std::string> KantileEndpoint::SearchForPXObject(const std::string& idOrName) {
  models::PXobject object;
  auto direct = makePXRequest("GET", FillPath(kGetPXObject.path, {idOrName}), {}, ResultTarget::Record(&object));
  if (direct && direct->StatusCode == 200) return object.ID;

  auto found = Fetch<models::PXSearchResult>(*this, kSearchByName, FillPath(kSearchByName.path, {idOrName}));
  if (!found) return std::unexpected(found.error());
  for (const auto& resource : found->Resources) {
    if (resource.Name == idOrName) return resource.ID;
  }
  return sdk::Fail(fmt::format(
      "Could not find offering {}. There is only support at the moment for ID's and programmatic name", idOrName));
}

sdk::Result<models::PXSearchResult> KantileEndpoint::SearchServices(const SearchOption& option, bool global) {
  // The fixed part passes through the escaping unchanged, since "&" and "=" are kept, for example
  // "catalog=true&include=true&descending=true&global=false".
  std::string text = EscapeSearchOption(fmt::format("catalog=true&include=true&descending={}&global={}",
                                                    option.Desending ? "true" : "false", global ? "true" : "false"));
  // The user's texts are escaped on their own, so that "&", "=" and "+" in
  // them reach the service as typed.
  if (option.Query) text += "&q=" + EscapeSearchText(option.Query->String());
  if (!option.SortBy.empty()) text += "&sort-by=" + EscapeSearchText(option.SortBy);
  // The text is joined on directly because it is already escaped; FillPath would turn its
  // separators into "%26" and "%3D". A query of "a&b" arrives here as "&q=a%26b".
  return Fetch<models::PXSearchResult>(*this, kSearchServices, kSearchServices.path + text);
}

}  // namespace kt::api
