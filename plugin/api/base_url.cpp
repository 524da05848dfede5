#include "plugin/api/base_url.h"

#include <re2/re2.h>

#include "deploy_settings.h"
#include "sdk/env/env.h"

namespace kt::api {

namespace {

const RE2& HostPattern() {
  static const RE2 pattern("(^https?://)?[^\\.]+(\\..+)+");
  return pattern;
}

constexpr const char* kKantileLabels = "kt.pandex";
constexpr const char* kPandexLabels = "pandex";

}  // namespace

std::string endpointOfSubdomain(const std::string& apiEndpoint, const std::string& labels) {
  std::string out = apiEndpoint;
  // The labels hold no backslash, so they go into the rewrite as they are.
  RE2::GlobalReplace(&out, HostPattern(), "\\1" + labels + "\\2");
  return out;
}

std::string GetKantileAPIEndpoint(sdk::plugin::PluginContext& context) {
  if (std::string v = sdk::env::Getenv("KANTILE_ENDPOINT"); !v.empty()) return v;
  const std::string cloud = context.CloudName();
  if (cloud == "halvane") return deploy::kKantileProdURL;
  if (cloud == "staging") return deploy::kKantileTestURL;
  const std::string api = context.APIEndpoint();
  if (api.empty()) return {};
  return endpointOfSubdomain(api, kKantileLabels);
}

std::string GetPandexAPIEndpoint(sdk::plugin::PluginContext& context) {
  if (std::string v = sdk::env::Getenv("PANDEX_ENDPOINT"); !v.empty()) return v;
  if (std::string v = sdk::env::Getenv("RESOURCE_CATALOG_ENDPOINT"); !v.empty()) return v;
  const std::string cloud = context.CloudName();
  if (cloud == "halvane") return deploy::kPandexProdURL;
  if (cloud == "staging") return deploy::kPandexTestURL;
  const std::string api = context.APIEndpoint();
  if (api.empty()) return {};
  return endpointOfSubdomain(api, kPandexLabels);
}

}  // namespace kt::api
