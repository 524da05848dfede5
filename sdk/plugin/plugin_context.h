// The plug-in's view of the host CLI's state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/common/error.h"
#include "sdk/models/models.h"

namespace sdk::config {
class ReadWriter;
}

namespace sdk::plugin {

class PluginConfig;  // the plug-in's own configuration store

// The Cloud Foundry side of the host state.
class CFContext {
 public:
  virtual ~CFContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual models::OrganizationFields CurrentOrganization() = 0;
  virtual models::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual Result<std::string> RefreshUAAToken() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual CFContext& CF() = 0;
  virtual std::string DORNEnvID() = 0;
  virtual std::string CLIName() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string CommandNamespace() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual models::Account CurrentAccount() = 0;
  virtual models::Region CurrentRegion() = 0;
  virtual models::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedDORN() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IMSAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsLoggedInWithServiceID() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  virtual PluginConfig& GetPluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual Result<std::string> RefreshIAMToken() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UserEmail() = 0;
  virtual bool VersionCheckEnabled() = 0;
};

// Builds the context for the registered plug-in name. Reads no file; the first
// operation that needs host state loads the configuration. A configuration
// failure stops the run with a FatalError "configuration error: ...".
std::unique_ptr<PluginContext> InitPluginContext(const std::string& pluginName);

// The context over a given store, with the plug-in's own configuration file
// "config.json" in `pluginDir`. Reads no file.
std::unique_ptr<PluginContext> createPluginContext(const std::string& pluginDir,
                                                   std::unique_ptr<config::ReadWriter> store);

// Compares dotted version texts piece by piece as decimal integers; a missing
// piece or one that is not a decimal integer counts as 0. Gives -1, 0 or 1.
int compareVersion(const std::string& a, const std::string& b);

// The error handler the context gives the store: throws
// FatalError("configuration error: " + the error's text).
void configurationErrorHandler(const Error& e);

}  // namespace sdk::plugin
