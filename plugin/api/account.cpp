// The account filter and the permission contexts.
#include "plugin/api/endpoint.h"
#include "plugin/api/operation.h"

namespace kt::api {

namespace {

constexpr Operation kGetAccountFilter{"GET", "/api/v1-beta/catalogaccount", 200, Wrap::kLower};
constexpr Operation kSetAccountFilter{"PUT", "/api/v1-beta/catalogaccount", 200, Wrap::kLower};
constexpr Operation kGetLandingContext{"GET", "/ui/v1/landing/context", 200, Wrap::kLower};

}  // namespace

sdk::Result<models::AccountFilter> KantileEndpoint::GetAccountFilter() {
  return Fetch<models::AccountFilter>(*this, kGetAccountFilter, kGetAccountFilter.path);
}

sdk::Status KantileEndpoint::SetAccountFilter(const models::AccountFilter& filter) {
  return Perform(*this, kSetAccountFilter, kSetAccountFilter.path, JSONBody(filter), ResultTarget());
}

sdk::Result<models::LandingContext> KantileEndpoint::GetLandingContext() {
  return Fetch<models::LandingContext>(*this, kGetLandingContext, kGetLandingContext.path);
}

}  // namespace kt::api
