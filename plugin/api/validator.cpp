/*
 * Compares a URL with the fixed deployment URLs and probes an API through the process-wide HTTP
 * client. Both methods keep no state, so one shared validator can serve as the default.
 */
#include "plugin/api/validator.h"

#include "deploy_settings.h"
#include "sdk/rest/client.h"
#include "sdk/trace/trace.h"

namespace kt::api {

bool endpointValidator::IsGlobal(const std::string& url) const {
  for (const char* fixed : {deploy::kKantileProdURL, deploy::kKantileTestURL, deploy::kKantileDevURL}) {
    // An exact comparison: a trailing slash or a different case makes the URL a non-global one.
    if (url == fixed) return true;
  }
  return false;
}

sdk::Status endpointValidator::Validate(const std::string& endpoint, const std::string& segment) const {
  sdk::rest::HTTPRequest req;
  req.Method = "GET";
  req.URL = endpoint + "/" + segment + "/build";
  auto resp = sdk::rest::DefaultHTTPClient()->Send(req);
  if (!resp) {
    sdk::trace::Tracef("Error fetching build information from the API: {}\n",
                       sdk::trace::Sanitize(resp.error().message));
    return std::unexpected(resp.error());
  }
  // The status is traced but not judged, so a 404 answer also ends in success.
  sdk::trace::Tracef("API build information: {}\nBody: {}\n", resp->Status,
                     sdk::trace::Sanitize(sdk::rest::ShownBody(resp->Body)));
  return {};
}

std::shared_ptr<EndpointValidator> NewEndpointValidator() { return std::make_shared<endpointValidator>(); }

const EndpointValidator& DefaultEndpointValidator() {
  // Made on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const std::shared_ptr<EndpointValidator> validator = NewEndpointValidator();
  return *validator;
}

}  // namespace kt::api
