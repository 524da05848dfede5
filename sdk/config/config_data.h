// The records of the host CLI's two configuration files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/config/persistor.h"
#include "sdk/models/models.h"

namespace sdk::config {

// The main file "config.json". Members are written in declaration order.
struct HVConfigData final : DataInterface {
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string CloudType;
  std::string CloudName;
  std::string Region;
  std::string RegionID;
  std::string IAMEndpoint;
  std::string IAMToken;
  std::string IAMRefreshToken;
  models::Account Account;
  models::ResourceGroup ResourceGroup;
  bool DORNTargeted = false;
  std::string DORNEnvID;
  std::vector<models::PluginRepo> PluginRepos;  // written as null when empty
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;
  int64_t UpdateCheckInterval = 0;  // nanoseconds
  int64_t UpdateRetryCheckInterval = 0;
  int64_t UpdateNotificationInterval = 0;

  // Top-level keys of the file as last read or written; never a member.
  nlohmann::json raw = nlohmann::json::object();

  // The members as a JSON object (member order for ordered_json).
  nlohmann::ordered_json ToOrderedJSON() const;
  nlohmann::json ToJSON() const;
  // Before a full write: "SDKVersion" becomes the SDK's own version.
  void PrepareFullWrite();

  Result<std::string> Marshal() override;
  // Known members are read strictly; unknown keys are ignored and missing
  // keys leave members as they were. The whole object becomes `raw`. On an
  // error nothing changes.
  Status Unmarshal(const std::string& bytes) override;
};

HVConfigData NewHVConfigData();

// "%d.%d.%d" of a version; the empty text for 0.0.0.
std::string VersionText(int64_t major, int64_t minor, int64_t build);

// The Cloud Foundry file ".cf/config.json".
struct CFConfigData final : DataInterface {
  int ConfigVersion = 0;
  std::string Target;
  std::string APIVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndpoint;
  std::string DopplerEndpoint;
  std::string UaaEndpoint;
  std::string RoutingAPIEndpoint;
  std::string AccessToken;
  std::string RefreshToken;
  std::string UAAOAuthClient;
  std::string UAAOAuthClientSecret;
  std::string SSHOAuthClient;
  models::OrganizationFields OrganizationFields;
  models::SpaceFields SpaceFields;
  bool SSLDisabled = false;
  uint64_t AsyncTimeout = 0;
  std::string Trace;
  std::string ColorEnabled;
  std::string Locale;
  std::vector<models::PluginRepo> PluginRepos;
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;

  nlohmann::json raw = nlohmann::json::object();

  nlohmann::ordered_json ToOrderedJSON() const;
  nlohmann::json ToJSON() const;
  // Before a full write: the format version becomes 3.
  void PrepareFullWrite();

  // Sets ConfigVersion to 3, then writes the members.
  Result<std::string> Marshal() override;
  // A file of any version but 3 reads as a record without any values (no
  // defaults either) and an empty `raw`.
  Status Unmarshal(const std::string& bytes) override;
};

inline constexpr int kCFConfigVersion = 3;

// Defaults: client "cf" with an empty secret; with `withDefaultRepo` (the
// file did not exist yet) the community plug-in repository.
CFConfigData NewCFConfigData(bool withDefaultRepo);

// The raw key map of a record, saved by the token writes.
struct RawData final : DataInterface {
  explicit RawData(const nlohmann::json& m) : map(m) {}
  const nlohmann::json& map;
  Result<std::string> Marshal() override;
  Status Unmarshal(const std::string& bytes) override;
};

}  // namespace sdk::config
