// A Cloud Foundry side of the plugin context with nothing targeted, for tests
// whose plug-in never looks at it.
#pragma once

#include <string>

#include "sdk/plugin/plugin_context.h"

namespace testsupport {

// Stands in for the Cloud Foundry context in the state of a user who is logged out and has no
// endpoint, organization or space. It holds no state: queries return empty values or false,
// whatever was called before. Refreshing the token is the one call that reports an error, so code
// under test that needs a token takes its failure path.
class FakeCF : public sdk::plugin::CFContext {
 public:
  std::string APIEndpoint() override { return {}; }
  std::string APIVersion() override { return {}; }
  sdk::models::OrganizationFields CurrentOrganization() override { return {}; }
  sdk::models::SpaceFields CurrentSpace() override { return {}; }
  std::string DopplerEndpoint() override { return {}; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedOrganization() override { return false; }
  bool HasTargetedSpace() override { return false; }
  bool IsLoggedIn() override { return false; }
  sdk::Result<std::string> RefreshUAAToken() override { return sdk::Fail("not available"); }
  std::string UAAEndpoint() override { return {}; }
  std::string UAARefreshToken() override { return {}; }
  std::string UAAToken() override { return {}; }
  std::string UserEmail() override { return {}; }
  std::string UserGUID() override { return {}; }
  std::string Username() override { return {}; }
};

}  // namespace testsupport
