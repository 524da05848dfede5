// Base URLs of the catalog-management API and of the global service catalog
// API: from the environment, from the cloud name, or from the host CLI's API
// endpoint with its first host label replaced.
#pragma once

#include <string>

#include "sdk/plugin/plugin_context.h"

namespace kt::api {

// KANTILE_ENDPOINT, else the fixed URL of the "halvane" or "staging" cloud,
// else the rewritten API endpoint ("" when there is none).
std::string GetKantileAPIEndpoint(sdk::plugin::PluginContext& context);
// PANDEX_ENDPOINT, else RESOURCE_CATALOG_ENDPOINT, else as above.
std::string GetPandexAPIEndpoint(sdk::plugin::PluginContext& context);

// "https://api.example.com:8443/x" with labels "pandex" gives
// "https://pandex.example.com:8443/x"; a text without a dot is unchanged.
std::string endpointOfSubdomain(const std::string& apiEndpoint, const std::string& labels);

}  // namespace kt::api
