// The store's objects: the Cloud Foundry side, its wrapper that also touches
// the main file, and the repository joining both files.
#include <algorithm>
#include <cctype>

#include "sdk/common/text.h"
#include "sdk/config/config_object.h"
#include "sdk/config/read_writer.h"
#include "sdk/config/token_info.h"
#include "sdk/env/env.h"

namespace sdk::config {

namespace {

using HVObject = ConfigObject<HVConfigData>;
using CFObject = ConfigObject<CFConfigData>;


// Both values are needed: a Target stored without an APIVersion still counts as no endpoint. The
// repository's CF and DORN checks rest on this test too, through the wrapper.
bool CFHasAPIEndpoint(const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); }

// --- Cloud Foundry side --------------------------------------------------------------

class cfConfig : public CFConfig {
 public:
  // Keeps a reference and owns nothing, so the object passed in must outlive this one.
  explicit cfConfig(CFObject& obj) : obj_(obj) {}

  // Takes a pointer to member, so one template serves fields of different types. The auto return
  // types drop references, so callers get their own copy and never a reference into the stored
  // data.
  template <class M>
  auto get(M CFConfigData::*member) {
    return obj_.Read([&](const CFConfigData& d) { return d.*member; });
  }
  // V is deduced separately from M, so a value merely has to be assignable to the field. The
  // lambda captures by reference and relies on being run before Write returns.
  template <class M, class V>
  void set(M CFConfigData::*member, const V& value) {
    obj_.Write([&](CFConfigData& d) { d.*member = value; });
  }

  std::string APIEndpoint() override { return get(&CFConfigData::Target); }
  std::string APIVersion() override { return get(&CFConfigData::APIVersion); }
  std::string AuthenticationEndpoint() override { return get(&CFConfigData::AuthorizationEndpoint); }
  // Ends the login but keeps the endpoints: afterwards IsLoggedIn and the organization and space
  // checks are false, while HasAPIEndpoint answers as before. The four resets share one Write
  // callback, so they belong to a single change.
  void ClearSession() override {
    obj_.Write([](CFConfigData& d) {
      d.AccessToken.clear();
      d.RefreshToken.clear();
      d.OrganizationFields = {};
      d.SpaceFields = {};
    });
  }
  models::OrganizationFields CurrentOrganization() override { return get(&CFConfigData::OrganizationFields); }
  models::SpaceFields CurrentSpace() override { return get(&CFConfigData::SpaceFields); }
  std::string DopplerEndpoint() override { return get(&CFConfigData::DopplerEndpoint); }
  bool HasAPIEndpoint() override { return obj_.Read(CFHasAPIEndpoint); }
  // An organization counts as targeted when it has both GUID and name. Both are tested inside one
  // Read, so they come from the same view of the data.
  bool HasTargetedOrganization() override {
    return obj_.Read([](const CFConfigData& d) {
      return !d.OrganizationFields.GUID.empty() && !d.OrganizationFields.Name.empty();
    });
  }
  bool HasTargetedSpace() override {
    return obj_.Read([](const CFConfigData& d) { return !d.SpaceFields.GUID.empty() && !d.SpaceFields.Name.empty(); });
  }
  // Tests for presence alone: a non-empty access token counts as logged in, and its content is not
  // parsed here.
  bool IsLoggedIn() override { return !get(&CFConfigData::AccessToken).empty(); }
  std::string LoggregatorEndpoint() override { return get(&CFConfigData::LoggregatorEndpoint); }
  std::string MinCFCLIVersion() override { return get(&CFConfigData::MinCLIVersion); }
  std::string MinRecommendedCFCLIVersion() override { return get(&CFConfigData::MinRecommendedCLIVersion); }
  std::string RoutingAPIEndpoint() override { return get(&CFConfigData::RoutingAPIEndpoint); }
  std::string SSHOAuthClient() override { return get(&CFConfigData::SSHOAuthClient); }
  void SetAPIEndpoint(const std::string& v) override { set(&CFConfigData::Target, v); }
  void SetAPIVersion(const std::string& v) override { set(&CFConfigData::APIVersion, v); }
  void SetAuthenticationEndpoint(const std::string& v) override { set(&CFConfigData::AuthorizationEndpoint, v); }
  void SetDopplerEndpoint(const std::string& v) override { set(&CFConfigData::DopplerEndpoint, v); }
  void SetLoggregatorEndpoint(const std::string& v) override { set(&CFConfigData::LoggregatorEndpoint, v); }
  void SetMinCFCLIVersion(const std::string& v) override { set(&CFConfigData::MinCLIVersion, v); }
  void SetMinRecommendedCFCLIVersion(const std::string& v) override {
    set(&CFConfigData::MinRecommendedCLIVersion, v);
  }
  void SetOrganization(const models::OrganizationFields& v) override { set(&CFConfigData::OrganizationFields, v); }
  void SetRoutingAPIEndpoint(const std::string& v) override { set(&CFConfigData::RoutingAPIEndpoint, v); }
  void SetSSHOAuthClient(const std::string& v) override { set(&CFConfigData::SSHOAuthClient, v); }
  void SetSpace(const models::SpaceFields& v) override { set(&CFConfigData::SpaceFields, v); }
  void SetUAAEndpoint(const std::string& v) override { set(&CFConfigData::UaaEndpoint, v); }
  // Token setters go through WriteToken rather than set(), passing a field name beside the member
  // pointer. Keep the two in step when adding a token.
  void SetUAARefreshToken(const std::string& v) override {
    obj_.WriteToken("RefreshToken", &CFConfigData::RefreshToken, v);
  }
  void SetUAAToken(const std::string& v) override { obj_.WriteToken("AccessToken", &CFConfigData::AccessToken, v); }
  // Hands over both tokens in one WriteTokens call instead of two single writes, because they
  // belong to the same login.
  void SetUAATokens(const std::string& token, const std::string& refreshToken) override {
    obj_.WriteTokens({{"AccessToken", &CFConfigData::AccessToken, token},
                      {"RefreshToken", &CFConfigData::RefreshToken, refreshToken}});
  }
  std::string UAAEndpoint() override { return get(&CFConfigData::UaaEndpoint); }
  std::string UAARefreshToken() override { return get(&CFConfigData::RefreshToken); }
  std::string UAAToken() override { return get(&CFConfigData::AccessToken); }
  // Forgets where the API is, not who is logged in: tokens, organization, space and minimum CLI
  // versions stay. With Target and APIVersion empty, HasAPIEndpoint turns false, while IsLoggedIn
  // can still be true.
  void UnsetAPI() override {
    obj_.Write([](CFConfigData& d) {
      d.APIVersion.clear();
      d.Target.clear();
      d.AuthorizationEndpoint.clear();
      d.UaaEndpoint.clear();
      d.RoutingAPIEndpoint.clear();
      d.LoggregatorEndpoint.clear();
      d.DopplerEndpoint.clear();
    });
  }
  // The identity getters decode the current access token on each call instead of storing the
  // result, so they follow a token change without further bookkeeping.
  std::string UserEmail() override { return NewUAATokenInfo(UAAToken()).Email; }
  std::string UserGUID() override { return NewUAATokenInfo(UAAToken()).UserGUID; }
  std::string Username() override { return NewUAATokenInfo(UAAToken()).Username; }
  std::string UAAOAuthClient() override { return get(&CFConfigData::UAAOAuthClient); }
  std::string UAAOAuthClientSecret() override { return get(&CFConfigData::UAAOAuthClientSecret); }

  // Members the repository's combined setters also write.
  void SetColorEnabled(const std::string& v) { set(&CFConfigData::ColorEnabled, v); }
  // These setters change the CF file's copy alone. The repository's setters of the same names call
  // them after writing the main file, which keeps the two copies equal.
  void SetLocale(const std::string& v) { set(&CFConfigData::Locale, v); }
  void SetSSLDisabled(bool v) { set(&CFConfigData::SSLDisabled, v); }
  void SetTrace(const std::string& v) { set(&CFConfigData::Trace, v); }

 private:
  CFObject& obj_;
};

// The Cloud Foundry side as handed out: UnsetAPI also leaves the DORN target.
class cfConfigWrapper final : public cfConfig {
 public:
  // Takes the CF object first and the main one second. Both are held by reference, and the
  // repository that owns them declares its wrapper after them.
  cfConfigWrapper(CFObject& cf, HVObject& hv) : cfConfig(cf), hv_(hv) {}

  // DORNEnvID and DORNTargeted live in the main file, so this needs a write to each file. Without
  // the first one, a CF endpoint set later would still be reported as a DORN target.
  void UnsetAPI() override {
    hv_.Write([](HVConfigData& d) {
      d.DORNEnvID.clear();
      d.DORNTargeted = false;
    });
    // The qualified name calls the base version directly; an unqualified call would recurse into
    // this override.
    cfConfig::UnsetAPI();
  }

 private:
  HVObject& hv_;
};

// --- repository ------------------------------------------------------------------------

class repository final : public ReadWriter {
 public:
  // The extra 0 selects the private constructor, which does the real initialization. This one
  // stays public because std::make_unique has to reach it.
  repository(std::unique_ptr<Persistor> cfPersistor, std::unique_ptr<Persistor> persistor, ErrorHandler handler)
      : repository(std::move(cfPersistor), std::move(persistor), std::move(handler), 0) {}

 private:
  // The CF file's existence is asked before the persistor moves into its object
  // (argument evaluation order is unspecified).
  repository(std::unique_ptr<Persistor> cfPersistor, std::unique_ptr<Persistor> persistor, ErrorHandler handler, int)
      : cfExists_(cfPersistor->Exists()),
        hv_(NewHVConfigData(), std::move(persistor), handler),
        cf_(NewCFConfigData(!cfExists_), std::move(cfPersistor), handler),
        cfWrapper_(cf_, hv_) {}

 public:
  template <class M>
  auto get(M HVConfigData::*member) {
    return hv_.Read([&](const HVConfigData& d) { return d.*member; });
  }
  template <class M, class V>
  void set(M HVConfigData::*member, const V& value) {
    hv_.Write([&](HVConfigData& d) { d.*member = value; });
  }

  std::string APIEndpoint() override { return get(&HVConfigData::APIEndpoint); }
  CFConfig& GetCFConfig() override { return cfWrapper_; }
  std::string DORNEnvID() override { return get(&HVConfigData::DORNEnvID); }
  std::string CLIInfoEndpoint() override { return get(&HVConfigData::CLIInfoEndpoint); }
  bool CheckCLIVersionDisabled() override { return get(&HVConfigData::CheckCLIVersionDisabled); }
  void ClearSession() override {
    hv_.Write([](HVConfigData& d) {
      d.IAMToken.clear();
      d.IAMRefreshToken.clear();
      d.Account = {};
      d.ResourceGroup = {};
    });
    cfWrapper_.ClearSession();
  }
  std::string CloudName() override { return get(&HVConfigData::CloudName); }
  std::string CloudType() override { return get(&HVConfigData::CloudType); }
  std::string ColorEnabled() override { return get(&HVConfigData::ColorEnabled); }
  std::string ConsoleEndpoint() override { return get(&HVConfigData::ConsoleEndpoint); }
  models::Account CurrentAccount() override { return get(&HVConfigData::Account); }
  models::Region CurrentRegion() override {
    return hv_.Read([](const HVConfigData& d) { return models::Region{d.RegionID, d.Region}; });
  }
  models::ResourceGroup CurrentResourceGroup() override { return get(&HVConfigData::ResourceGroup); }
  int64_t HTTPTimeout() override { return get(&HVConfigData::HTTPTimeout); }
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  bool HasTargetedAccount() override { return !CurrentAccount().GUID.empty(); }
  bool HasTargetedCF() override { return cfWrapper_.HasAPIEndpoint(); }
  bool HasTargetedDORN() override {
    bool dorn = get(&HVConfigData::DORNTargeted);
    return cfWrapper_.HasAPIEndpoint() && dorn;
  }
  bool HasTargetedPublicCF() override {
    bool dorn = get(&HVConfigData::DORNTargeted);
    return cfWrapper_.HasAPIEndpoint() && !dorn;
  }
  bool HasTargetedRegion() override { return !get(&HVConfigData::Region).empty(); }
  bool HasTargetedResourceGroup() override {
    auto g = CurrentResourceGroup();
    return !g.GUID.empty() && !g.Name.empty();
  }
  std::string IAMEndpoint() override { return get(&HVConfigData::IAMEndpoint); }
  std::string IAMID() override { return NewIAMTokenInfo(IAMToken()).IAMID; }
  std::string IAMRefreshToken() override { return get(&HVConfigData::IAMRefreshToken); }
  std::string IAMToken() override { return get(&HVConfigData::IAMToken); }
  std::string IMSAccountID() override { return NewIAMTokenInfo(IAMToken()).Accounts.IMSAccountID; }
  bool IsLoggedIn() override { return !IAMToken().empty() || cfWrapper_.IsLoggedIn(); }
  bool IsLoggedInWithServiceID() override {
    std::string token = IAMToken();
    return !token.empty() && NewIAMTokenInfo(token).SubjectType == "ServiceId";
  }
  bool IsSSLDisabled() override { return get(&HVConfigData::SSLDisabled); }
  std::string Locale() override { return get(&HVConfigData::Locale); }
  std::optional<models::PluginRepo> PluginRepo(const std::string& name) override {
    return hv_.Read([&](const HVConfigData& d) -> std::optional<models::PluginRepo> {
      const std::string wanted = AsciiLower(name);
      for (const auto& r : d.PluginRepos)
        if (AsciiLower(r.Name) == wanted) return r;
      return std::nullopt;
    });
  }
  std::vector<models::PluginRepo> PluginRepos() override { return get(&HVConfigData::PluginRepos); }
  std::string SDKVersion() override { return get(&HVConfigData::SDKVersion); }
  void SetAPIEndpoint(const std::string& v) override { set(&HVConfigData::APIEndpoint, v); }
  void SetDORNEnvID(const std::string& v) override { set(&HVConfigData::DORNEnvID, v); }
  void SetDORNTargeted(bool v) override { set(&HVConfigData::DORNTargeted, v); }
  void SetCLIInfoEndpoint(const std::string& v) override { set(&HVConfigData::CLIInfoEndpoint, v); }
  void SetCheckCLIVersionDisabled(bool v) override { set(&HVConfigData::CheckCLIVersionDisabled, v); }
  void SetCloudName(const std::string& v) override { set(&HVConfigData::CloudName, v); }
  void SetCloudType(const std::string& v) override { set(&HVConfigData::CloudType, v); }
  void SetConsoleEndpoint(const std::string& v) override { set(&HVConfigData::ConsoleEndpoint, v); }
  void SetHTTPTimeout(int64_t v) override { set(&HVConfigData::HTTPTimeout, v); }
  void SetIAMEndpoint(const std::string& v) override { set(&HVConfigData::IAMEndpoint, v); }
  void SetUpdateCheckInterval(std::chrono::nanoseconds v) override {
    set(&HVConfigData::UpdateCheckInterval, static_cast<int64_t>(v.count()));
  }
  void SetUpdateNotificationInterval(std::chrono::nanoseconds v) override {
    set(&HVConfigData::UpdateNotificationInterval, static_cast<int64_t>(v.count()));
  }
  void SetUpdateRetryCheckInterval(std::chrono::nanoseconds v) override {
    set(&HVConfigData::UpdateRetryCheckInterval, static_cast<int64_t>(v.count()));
  }
  void SetUsageStatsDisabled(bool v) override { set(&HVConfigData::UsageStatsDisabled, v); }
  void SetAccount(const models::Account& v) override { set(&HVConfigData::Account, v); }
  void SetResourceGroup(const models::ResourceGroup& v) override { set(&HVConfigData::ResourceGroup, v); }
  void SetRegion(const models::Region& v) override {
    hv_.Write([&](HVConfigData& d) {
      d.RegionID = v.MCCPID;
      d.Region = v.Name;
    });
  }
  void SetIAMToken(const std::string& v) override { hv_.WriteToken("IAMToken", &HVConfigData::IAMToken, v); }
  void SetIAMRefreshToken(const std::string& v) override {
    hv_.WriteToken("IAMRefreshToken", &HVConfigData::IAMRefreshToken, v);
  }
  void SetIAMTokens(const std::string& token, const std::string& refreshToken) override {
    hv_.WriteTokens({{"IAMToken", &HVConfigData::IAMToken, token},
                     {"IAMRefreshToken", &HVConfigData::IAMRefreshToken, refreshToken}});
  }
  void SetPluginRepo(const models::PluginRepo& v) override {
    hv_.Write([&](HVConfigData& d) { d.PluginRepos.push_back(v); });
  }
  void SetColorEnabled(const std::string& v) override {
    set(&HVConfigData::ColorEnabled, v);
    cfWrapper_.SetColorEnabled(v);
  }
  void SetLocale(const std::string& v) override {
    set(&HVConfigData::Locale, v);
    cfWrapper_.SetLocale(v);
  }
  void SetSSLDisabled(bool v) override {
    set(&HVConfigData::SSLDisabled, v);
    cfWrapper_.SetSSLDisabled(v);
  }
  void SetTrace(const std::string& v) override {
    set(&HVConfigData::Trace, v);
    cfWrapper_.SetTrace(v);
  }
  std::string Trace() override { return get(&HVConfigData::Trace); }
  void UnsetAPI() override {
    hv_.Write([](HVConfigData& d) {
      d.APIEndpoint.clear();
      d.Region.clear();
      d.RegionID.clear();
      d.ConsoleEndpoint.clear();
      d.IAMEndpoint.clear();
      d.CloudName.clear();
      d.CloudType.clear();
      d.DORNTargeted = false;
      d.DORNEnvID.clear();
    });
    cfWrapper_.cfConfig::UnsetAPI();
  }
  void UnsetPluginRepo(const std::string& name) override {
    hv_.Write([&](HVConfigData& d) {
      const std::string wanted = AsciiLower(name);
      auto it = std::find_if(d.PluginRepos.begin(), d.PluginRepos.end(),
                             [&](const models::PluginRepo& r) { return AsciiLower(r.Name) == wanted; });
      if (it != d.PluginRepos.end()) d.PluginRepos.erase(it);
    });
  }
  std::chrono::nanoseconds UpdateCheckInterval() override {
    return std::chrono::nanoseconds(get(&HVConfigData::UpdateCheckInterval));
  }
  std::chrono::nanoseconds UpdateNotificationInterval() override {
    return std::chrono::nanoseconds(get(&HVConfigData::UpdateNotificationInterval));
  }
  std::chrono::nanoseconds UpdateRetryCheckInterval() override {
    return std::chrono::nanoseconds(get(&HVConfigData::UpdateRetryCheckInterval));
  }
  bool UsageStatsDisabled() override { return get(&HVConfigData::UsageStatsDisabled); }
  std::string UserDisplayText() override {
    auto info = NewIAMTokenInfo(IAMToken());
    return info.UserEmail.empty() ? info.Subject : info.UserEmail;
  }
  std::string UserEmail() override {
    std::string email = NewIAMTokenInfo(IAMToken()).UserEmail;
    return email.empty() ? cfWrapper_.UserEmail() : email;
  }

 private:
  // Members are initialized in the order declared here, whatever the constructor's list says.
  // cfExists_ must stay ahead of cf_, whose initializer reads it and moves the persistor away.
  // cfWrapper_ refers to hv_ and cf_, so it comes last and is destroyed first.
  bool cfExists_;
  HVObject hv_;
  CFObject cf_;
  cfConfigWrapper cfWrapper_;
};

}  // namespace

// Uses the paths supplied by the environment module. Here and in the two factories below the CF
// argument precedes the main one; both have the same type, so a swap would compile unnoticed.
std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler handler) {
  return NewCoreConfigFromPath(env::CFConfigFilePath(), env::ConfigFilePath(), std::move(handler));
}

std::unique_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cfConfigPath, const std::string& configPath,
                                                  ErrorHandler handler) {
  return NewCoreConfigFromPersistor(NewDiskPersistor(cfConfigPath), NewDiskPersistor(configPath), std::move(handler));
}

// The place to plug in another kind of storage. Ownership of both persistors passes to the
// repository. cfPersistor must not be null, because the constructor calls Exists() on it at once.
std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(std::unique_ptr<Persistor> cfPersistor,
                                                       std::unique_ptr<Persistor> persistor, ErrorHandler handler) {
  return std::make_unique<repository>(std::move(cfPersistor), std::move(persistor), std::move(handler));
}

}  // namespace sdk::config
