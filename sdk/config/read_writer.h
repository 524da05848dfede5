// The host CLI's configuration: the main file and the Cloud Foundry file
// behind one interface. Reads load a file once, on first use; every setter
// writes its file at once. Load and save failures go to the error handler
// given at construction and never reach the caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/common/error.h"
#include "sdk/config/persistor.h"
#include "sdk/models/models.h"

namespace sdk::config {

using ErrorHandler = std::function<void(const Error&)>;

// The Cloud Foundry side of the configuration.
class CFConfig {
 public:
  virtual ~CFConfig() = default;
  virtual std::string APIEndpoint() = 0;  // "Target"
  virtual std::string APIVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;  // "AuthorizationEndpoint"
  virtual void ClearSession() = 0;
  virtual models::OrganizationFields CurrentOrganization() = 0;
  virtual models::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string MinCFCLIVersion() = 0;
  virtual std::string MinRecommendedCFCLIVersion() = 0;
  virtual std::string RoutingAPIEndpoint() = 0;
  virtual std::string SSHOAuthClient() = 0;
  virtual void SetAPIEndpoint(const std::string& v) = 0;
  virtual void SetAPIVersion(const std::string& v) = 0;
  virtual void SetAuthenticationEndpoint(const std::string& v) = 0;
  virtual void SetDopplerEndpoint(const std::string& v) = 0;
  virtual void SetLoggregatorEndpoint(const std::string& v) = 0;
  virtual void SetMinCFCLIVersion(const std::string& v) = 0;
  virtual void SetMinRecommendedCFCLIVersion(const std::string& v) = 0;
  virtual void SetOrganization(const models::OrganizationFields& v) = 0;
  virtual void SetRoutingAPIEndpoint(const std::string& v) = 0;
  virtual void SetSSHOAuthClient(const std::string& v) = 0;
  virtual void SetSpace(const models::SpaceFields& v) = 0;
  virtual void SetUAAEndpoint(const std::string& v) = 0;
  // Token writes: only the key changes in the file, every other key is kept.
  virtual void SetUAARefreshToken(const std::string& v) = 0;
  virtual void SetUAAToken(const std::string& v) = 0;
  // Both tokens of a refresh in one token write, so that the file never holds
  // a new access token beside an old refresh token.
  virtual void SetUAATokens(const std::string& token, const std::string& refreshToken) = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;  // "RefreshToken"
  virtual std::string UAAToken() = 0;         // "AccessToken"
  virtual void UnsetAPI() = 0;
  virtual std::string UserEmail() = 0;  // claims of the UAA access token
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
  // The UAA client of the file ("UAAOAuthClient", "UAAOAuthClientSecret").
  virtual std::string UAAOAuthClient() = 0;
  virtual std::string UAAOAuthClientSecret() = 0;
};

class ReadWriter {
 public:
  virtual ~ReadWriter() = default;
  virtual std::string APIEndpoint() = 0;
  virtual CFConfig& GetCFConfig() = 0;
  virtual std::string DORNEnvID() = 0;
  virtual std::string CLIInfoEndpoint() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  virtual void ClearSession() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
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
  virtual std::string IAMID() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IMSAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsLoggedInWithServiceID() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  // First repository whose name equals `name` ignoring case.
  virtual std::optional<models::PluginRepo> PluginRepo(const std::string& name) = 0;
  virtual std::vector<models::PluginRepo> PluginRepos() = 0;
  virtual std::string SDKVersion() = 0;
  virtual void SetAPIEndpoint(const std::string& v) = 0;
  virtual void SetDORNEnvID(const std::string& v) = 0;
  virtual void SetDORNTargeted(bool v) = 0;
  virtual void SetCLIInfoEndpoint(const std::string& v) = 0;
  virtual void SetCheckCLIVersionDisabled(bool v) = 0;
  virtual void SetCloudName(const std::string& v) = 0;
  virtual void SetCloudType(const std::string& v) = 0;
  virtual void SetConsoleEndpoint(const std::string& v) = 0;
  virtual void SetHTTPTimeout(int64_t v) = 0;
  virtual void SetIAMEndpoint(const std::string& v) = 0;
  virtual void SetUpdateCheckInterval(std::chrono::nanoseconds v) = 0;
  virtual void SetUpdateNotificationInterval(std::chrono::nanoseconds v) = 0;
  virtual void SetUpdateRetryCheckInterval(std::chrono::nanoseconds v) = 0;
  virtual void SetUsageStatsDisabled(bool v) = 0;
  virtual void SetAccount(const models::Account& v) = 0;
  virtual void SetResourceGroup(const models::ResourceGroup& v) = 0;
  virtual void SetRegion(const models::Region& v) = 0;
  // Token writes: only the key changes in the file, every other key is kept.
  virtual void SetIAMToken(const std::string& v) = 0;
  virtual void SetIAMRefreshToken(const std::string& v) = 0;
  // Both tokens of a refresh in one token write, so that the file never holds
  // a new access token beside an old refresh token.
  virtual void SetIAMTokens(const std::string& token, const std::string& refreshToken) = 0;
  virtual void SetPluginRepo(const models::PluginRepo& v) = 0;
  // These four write the main file, then the Cloud Foundry file.
  virtual void SetColorEnabled(const std::string& v) = 0;
  virtual void SetLocale(const std::string& v) = 0;
  virtual void SetSSLDisabled(bool v) = 0;
  virtual void SetTrace(const std::string& v) = 0;
  virtual std::string Trace() = 0;
  virtual void UnsetAPI() = 0;
  virtual void UnsetPluginRepo(const std::string& name) = 0;
  virtual std::chrono::nanoseconds UpdateCheckInterval() = 0;
  virtual std::chrono::nanoseconds UpdateNotificationInterval() = 0;
  virtual std::chrono::nanoseconds UpdateRetryCheckInterval() = 0;
  virtual bool UsageStatsDisabled() = 0;
  virtual std::string UserDisplayText() = 0;
  virtual std::string UserEmail() = 0;
};

// The store over the files of the configuration directory.
std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler handler);
std::unique_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cfConfigPath, const std::string& configPath,
                                                  ErrorHandler handler);
// Reads nothing; asks the Cloud Foundry persistor once whether its file exists
// (a new file gets the community plug-in repository).
std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(std::unique_ptr<Persistor> cfPersistor,
                                                       std::unique_ptr<Persistor> persistor, ErrorHandler handler);

}  // namespace sdk::config
