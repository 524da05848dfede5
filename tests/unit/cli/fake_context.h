// A plugin context with settable answers, for runner tests.
#pragma once

#include <memory>
#include <string>

#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"
#include "fake_cf.h"

namespace kt::cli::testing {

using testsupport::FakeCF;

// Answers come from the public fields where there is one, and otherwise are fixed at empty, false
// or zero. A test sets the fields it cares about before handing the context to the code it runs;
// changes made later show in the next call, since nothing is cached.
class FakeContext : public sdk::plugin::PluginContext {
 public:
  // Leaving this empty also makes HasAPIEndpoint() answer false.
  std::string apiEndpoint;
  std::string cliName = "zoltcloud";
  std::string commandNamespace = "catalog";
  std::string locale;
  std::string trace;
  // Owned by the context and null until a test fills it. GetPluginConfig() dereferences it without
  // a check, so it must be set before any code asks for the configuration.
  std::unique_ptr<sdk::plugin::PluginConfig> config;

  std::string APIEndpoint() override { return apiEndpoint; }
  // Hands out the same member on each call, so state kept in it lasts between calls. The reference
  // is valid as long as this context lives.
  sdk::plugin::CFContext& CF() override { return cf_; }
  std::string DORNEnvID() override { return {}; }
  std::string CLIName() override { return cliName; }
  std::string CloudName() override { return {}; }
  std::string CloudType() override { return {}; }
  std::string ColorEnabled() override { return {}; }
  std::string CommandNamespace() override { return commandNamespace; }
  std::string ConsoleEndpoint() override { return {}; }
  sdk::models::Account CurrentAccount() override { return {}; }
  sdk::models::Region CurrentRegion() override { return {}; }
  sdk::models::ResourceGroup CurrentResourceGroup() override { return {}; }
  int64_t HTTPTimeout() override { return 0; }
  // Derived from the field instead of being settable, so the two answers cannot contradict each
  // other.
  bool HasAPIEndpoint() override { return !apiEndpoint.empty(); }
  bool HasTargetedAccount() override { return false; }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedDORN() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return false; }
  bool HasTargetedResourceGroup() override { return false; }
  std::string IAMEndpoint() override { return {}; }
  std::string IAMRefreshToken() override { return {}; }
  std::string IAMToken() override { return {}; }
  std::string IMSAccountID() override { return {}; }
  bool IsLoggedIn() override { return false; }
  bool IsLoggedInWithServiceID() override { return false; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return locale; }
  sdk::plugin::PluginConfig& GetPluginConfig() override { return *config; }
  std::string PluginDirectory() override { return {}; }
  // Fails on every call, so code that tries to renew a token takes its error path here.
  sdk::Result<std::string> RefreshIAMToken() override { return sdk::Fail("not available"); }
  std::string Trace() override { return trace; }
  std::string UserEmail() override { return {}; }
  bool VersionCheckEnabled() override { return false; }

 private:
  FakeCF cf_;
};

}  // namespace kt::cli::testing
