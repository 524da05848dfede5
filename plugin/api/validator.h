// Whether a URL is one of the catalog-management API's fixed URLs, and a probe
// of an API's build information.
#pragma once

#include <memory>
#include <string>

#include "sdk/common/error.h"

namespace kt::api {

class EndpointValidator {
 public:
  virtual ~EndpointValidator() = default;
  virtual bool IsGlobal(const std::string& url) const = 0;
  virtual sdk::Status Validate(const std::string& endpoint, const std::string& segment) const = 0;
};

class endpointValidator final : public EndpointValidator {
 public:
  // Equal, byte for byte, to the production, test or development URL.
  bool IsGlobal(const std::string& url) const override;
  // GETs "<endpoint>/<segment>/build" without credentials and traces the
  // answer; only a failed exchange is an error.
  sdk::Status Validate(const std::string& endpoint, const std::string& segment) const override;
};

std::shared_ptr<EndpointValidator> NewEndpointValidator();
// The validator used when a caller gives none.
const EndpointValidator& DefaultEndpointValidator();

}  // namespace kt::api
