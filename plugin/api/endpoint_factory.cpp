#include "plugin/api/endpoint_factory.h"

#include "plugin/api/base_url.h"
#include "plugin/framework/cliutils.h"

namespace kt::api {

KantileEndpoint getBaseEndpoint(const cli::Context& context) {
  auto& plugin = cliutils::Runner(context).GetPluginContext();
  KantileEndpoint ep;
  ep.AccessToken = plugin.IAMToken();
  ep.BaseURLPath = GetKantileAPIEndpoint(plugin);
  ep.RefreshToken = plugin.IAMRefreshToken();
  ep.AccountID = plugin.CurrentAccount().GUID;
  ep.ResourceGroup = plugin.CurrentResourceGroup().GUID;
  ep.APIVersion = kAPIVersion;
  ep.PluginContext = &plugin;
  ep.Context = CancelContext::Background();
  return ep;
}

KantileEndpoint GetGlobalEndpoint(const cli::Context& context) {
  KantileEndpoint ep = getBaseEndpoint(context);
  ep.BaseURLPath = GetKantileAPIEndpoint(*ep.PluginContext);
  return ep;
}

KantileEndpoint GetKantileEndpointWithValidator(const cli::Context& context, const EndpointValidator* validator,
                                                std::vector<EndpointOpt> opts) {
  if (IsGlobalEndpoint(context, validator)) return GetGlobalEndpoint(context);
  KantileEndpoint ep = getBaseEndpoint(context);
  ep.Opts = std::move(opts);
  return ep;
}

KantileEndpoint GetKantileEndpoint(const cli::Context& context, std::vector<EndpointOpt> opts) {
  return GetKantileEndpointWithValidator(context, nullptr, std::move(opts));
}

}  // namespace kt::api
