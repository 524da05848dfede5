#include "plugin/api/session.h"

#include <algorithm>

#include "plugin/api/base_url.h"
#include "plugin/api/token_check.h"
#include "sdk/env/env.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/client.h"

namespace kt::api {

Session NewSession(sdk::plugin::PluginContext& host, int64_t timeoutSeconds) {
  const std::chrono::seconds timeout(std::clamp<int64_t>(timeoutSeconds, 0, int64_t{1} << 32));
  Session s;
  s.CurrentToken = [&host] { return host.IAMToken(); };
  s.KantileURL = GetKantileAPIEndpoint(host);
  s.RefreshToken = host.IAMRefreshToken();
  s.AccountID = host.CurrentAccount().GUID;
  s.ResourceGroup = host.CurrentResourceGroup().GUID;
  s.PandexURL = GetPandexAPIEndpoint(host);
  s.RefreshTokens = [&host, timeout]() -> sdk::Result<std::string> {
    // The token service gets the same time limits as the services. Its
    // answer is a few kilobytes; a larger one is refused before it is
    // decoded (a document of many small values would take many times its
    // size). The host sends through the process-wide client.
    auto http = sdk::rest::DefaultHTTPClient();
    sdk::rest::TransportOptions opts = http->Options();
    opts.Limits.Connect = opts.Limits.ResponseHeader = opts.Limits.BodyIdle =
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    opts.MaxBodyBytes = std::min(opts.MaxBodyBytes, kTokenAnswerLimit);
    http->SetOptions(opts);
    return host.RefreshIAMToken();
  };
  s.Timeout = timeout;
  s.Tracing = !sdk::env::TRACE.Get().empty();
  return s;
}

}  // namespace kt::api
