// Making the API client record of a command action from the plugin context in
// the runner's metadata.
#pragma once

#include <vector>

#include "plugin/api/endpoint.h"
#include "plugin/api/validator.h"
#include "plugin/cli/app.h"

namespace kt::api {

// GetKantileEndpointWithValidator with the default validator.
KantileEndpoint GetKantileEndpoint(const cli::Context& context, std::vector<EndpointOpt> opts = {});
// The global endpoint (the options unused) when the configured API endpoint is
// one of the fixed URLs, else the base endpoint with the options.
KantileEndpoint GetKantileEndpointWithValidator(const cli::Context& context, const EndpointValidator* validator,
                                                std::vector<EndpointOpt> opts);
KantileEndpoint GetGlobalEndpoint(const cli::Context& context);
// Token, base URL, refresh token, account and resource group of the plugin
// context; no options and no REST client yet.
KantileEndpoint getBaseEndpoint(const cli::Context& context);

}  // namespace kt::api
