/*
 * Gives a plug-in its view of the host CLI's state, mostly by forwarding calls to one
 * configuration store. Some answers are worked out here: environment text goes before stored text
 * for colour and trace, and the SDK version recorded in the store decides where the API endpoint
 * is read. The two refresh methods trade the stored refresh token for a new pair, write it back to
 * the store and return the new token text. The context owns both the store and the plug-in's own
 * settings.
 */
#include "sdk/plugin/plugin_context.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "deploy_settings.h"
#include "sdk/common/split.h"
#include "sdk/auth/iam.h"
#include "sdk/auth/uaa.h"
#include "sdk/config/read_writer.h"
#include "sdk/env/env.h"
#include "sdk/i18n/i18n.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/rest/client.h"
#include "sdk/terminal/escape.h"

namespace sdk::plugin {

namespace {

// Decimal value of a version piece; 0 for anything else.
int64_t PieceValue(const std::vector<std::string_view>& pieces, std::size_t i) {
  if (i >= pieces.size()) return 0;
  const std::string_view p = pieces[i];
  int64_t v = 0;
  const char* first = p.data();
  // from_chars accepts a minus sign but no plus sign, so one leading plus is skipped by hand.
  if (!p.empty() && p[0] == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, p.data() + p.size(), v);
  // The whole piece must be used up: "1-beta" stops at the hyphen and counts as 0, as do an empty
  // piece, a lone "+" and a number too large for 64 bits.
  if (ec != std::errc() || ptr != p.data() + p.size() || first == p.data() + p.size()) return 0;
  return v;
}

// The Cloud Foundry side as the plug-in sees it, with the UAA token refresh.
class cfConfigWrapper final : public CFContext {
 public:
  // Keeps only a reference, so the CFConfig must outlive the wrapper. Reads are passed on at call
  // time and nothing is cached.
  explicit cfConfigWrapper(config::CFConfig& cf) : cf_(cf) {}

  std::string APIEndpoint() override { return cf_.APIEndpoint(); }
  std::string APIVersion() override { return cf_.APIVersion(); }
  models::OrganizationFields CurrentOrganization() override { return cf_.CurrentOrganization(); }
  models::SpaceFields CurrentSpace() override { return cf_.CurrentSpace(); }
  std::string DopplerEndpoint() override { return cf_.DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return cf_.HasAPIEndpoint(); }
  bool HasTargetedOrganization() override { return cf_.HasTargetedOrganization(); }
  bool HasTargetedSpace() override { return cf_.HasTargetedSpace(); }
  bool IsLoggedIn() override { return cf_.IsLoggedIn(); }
  std::string UAAEndpoint() override { return cf_.UAAEndpoint(); }
  std::string UAARefreshToken() override { return cf_.UAARefreshToken(); }
  std::string UAAToken() override { return cf_.UAAToken(); }
  std::string UserEmail() override { return cf_.UserEmail(); }
  std::string UserGUID() override { return cf_.UserGUID(); }
  std::string Username() override { return cf_.Username(); }

  // Trades the stored UAA refresh token for a new access token. A missing endpoint or a failed
  // request returns before anything is stored, so the old tokens stay.
  Result<std::string> RefreshUAAToken() override {
    if (!cf_.HasAPIEndpoint()) return Fail(sdk::i18n::English("CloudFoundry API endpoint is not set"));
    auth::uaa::Config cfg;
    cfg.UAAEndpoint = cf_.AuthenticationEndpoint();
    cfg.ClientID = "cf";
    cfg.ClientSecret = "";
    auto client = auth::uaa::NewClient(std::move(cfg), rest::NewDefaultClient());
    auto token = client->GetToken(auth::uaa::RefreshTokenRequest(cf_.UAARefreshToken()));
    if (!token) return std::unexpected(token.error());
    std::string text = token->TokenType + " " + token->AccessToken;
    // An answer without a refresh token leaves the stored one in use.
    cf_.SetUAATokens(text, token->RefreshToken.empty() ? cf_.UAARefreshToken() : token->RefreshToken);
    return text;
  }

 private:
  config::CFConfig& cf_;
};

// Empty text from the setting counts as no choice, so the stored value is used. Callers read the
// store to fill the argument, so the configuration is consulted even when the environment decides.
std::string envOrConfig(const env::Env& setting, const std::string& fromConfig) {
  std::string v = setting.Get();
  return v.empty() ? fromConfig : v;
}

class pluginContext final : public PluginContext {
 public:
  // Members are initialised in declaration order, and two steps rely on it: store_ must be set
  // before GetCFConfig is called on it, and pluginPath is joined into the settings path before the
  // last member moves it away. The store must not be null.
  pluginContext(std::unique_ptr<config::ReadWriter> store, std::string pluginPath)
      : store_(std::move(store)),
        cfConfig_(store_->GetCFConfig()),
        pluginConfig_(loadPluginConfigFromPath(env::JoinPath(pluginPath, "config.json"))),
        pluginPath_(std::move(pluginPath)) {}

  // Main files last written by an SDK older than 0.1.1 keep the endpoint in
  // the Cloud Foundry file.
  std::string APIEndpoint() override {
    // A recorded version of "0.1.10" compares 10 with 1 in the last piece and uses the store's own
    // endpoint; "0.1.0" or an empty text compares lower and takes the Cloud Foundry one.
    if (compareVersion(store_->SDKVersion(), "0.1.1") >= 0) return store_->APIEndpoint();
    return store_->GetCFConfig().APIEndpoint();
  }
  CFContext& CF() override { return cfConfig_; }
  std::string DORNEnvID() override { return store_->DORNEnvID(); }
  std::string CLIName() override { return env::CLI.Get(); }
  std::string CloudName() override { return store_->CloudName(); }
  std::string CloudType() override { return store_->CloudType(); }
  std::string ColorEnabled() override { return envOrConfig(env::COLOR, store_->ColorEnabled()); }
  std::string CommandNamespace() override { return env::PLUGIN_NAMESPACE.Get(); }
  std::string ConsoleEndpoint() override { return store_->ConsoleEndpoint(); }
  models::Account CurrentAccount() override { return store_->CurrentAccount(); }
  models::Region CurrentRegion() override { return store_->CurrentRegion(); }
  models::ResourceGroup CurrentResourceGroup() override { return store_->CurrentResourceGroup(); }
  int64_t HTTPTimeout() override { return store_->HTTPTimeout(); }
  // Asks the override above rather than the store, so that it agrees with APIEndpoint for older
  // main files as well.
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  bool HasTargetedAccount() override { return store_->HasTargetedAccount(); }
  bool HasTargetedCF() override { return store_->HasTargetedCF(); }
  bool HasTargetedDORN() override { return store_->HasTargetedDORN(); }
  bool HasTargetedPublicCF() override { return store_->HasTargetedPublicCF(); }
  bool HasTargetedRegion() override { return store_->HasTargetedRegion(); }
  bool HasTargetedResourceGroup() override { return store_->HasTargetedResourceGroup(); }
  std::string IAMEndpoint() override { return store_->IAMEndpoint(); }
  std::string IAMRefreshToken() override { return store_->IAMRefreshToken(); }
  std::string IAMToken() override { return store_->IAMToken(); }
  std::string IMSAccountID() override { return store_->IMSAccountID(); }
  bool IsLoggedIn() override { return store_->IsLoggedIn(); }
  bool IsLoggedInWithServiceID() override { return store_->IsLoggedInWithServiceID(); }
  bool IsSSLDisabled() override { return store_->IsSSLDisabled(); }
  std::string Locale() override { return store_->Locale(); }
  PluginConfig& GetPluginConfig() override { return *pluginConfig_; }
  std::string PluginDirectory() override { return pluginPath_; }
  std::string Trace() override { return envOrConfig(env::TRACE, store_->Trace()); }
  std::string UserEmail() override { return store_->UserEmail(); }
  bool VersionCheckEnabled() override { return !store_->CheckCLIVersionDisabled(); }

  // Same exchange as RefreshUAAToken, against IAM. The environment's endpoint wins over the stored
  // one, and with neither set the call fails before any request is made. A failed request leaves
  // the stored pair as it was.
  Result<std::string> RefreshIAMToken() override {
    // Read under this exact name, without the host's setting prefixes.
    std::string base = env::Getenv("IAM_ENDPOINT");
    if (base.empty()) base = store_->IAMEndpoint();
    if (base.empty()) return Fail(sdk::i18n::English("IAM endpoint is not set"));

    auth::iam::Config cfg;
    cfg.IAMEndpoint = base;
    cfg.TokenEndpoint = base + "/identity/token";
    cfg.ClientID = "hv";
    cfg.ClientSecret = deploy::kIAMClientSecret;
    cfg.UAAClientID = "cf";
    cfg.UAAClientSecret = "";
    auto client = auth::iam::NewClient(std::move(cfg), rest::NewDefaultClient());
    auto token = client->GetToken(auth::iam::RefreshTokenRequest(store_->IAMRefreshToken()));
    if (!token) return std::unexpected(token.error());

    std::string text = token->TokenType + " " + token->AccessToken;
    // One write for the pair; an answer without a refresh token leaves the
    // stored one in use (storing the empty text would break every later refresh).
    store_->SetIAMTokens(text, token->RefreshToken.empty() ? store_->IAMRefreshToken() : token->RefreshToken);
    return text;
  }

 private:
  // Declared first so that it is destroyed last: cfConfig_ refers to the CFConfig obtained from
  // it.
  std::unique_ptr<config::ReadWriter> store_;
  cfConfigWrapper cfConfig_;
  std::unique_ptr<pluginConfig> pluginConfig_;
  std::string pluginPath_;
};

}  // namespace

// The leftmost differing piece decides: "0.10" ranks above "0.9" because 10 and 9 are compared as
// numbers. "0.1.1-beta" reads as 0.1.0 and so ranks below "0.1.1".
int compareVersion(const std::string& a, const std::string& b) {
  const auto pa = SplitAt(a, '.');
  const auto pb = SplitAt(b, '.');
  std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    int64_t x = PieceValue(pa, i);
    int64_t y = PieceValue(pb, i);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

// The text may name paths from the environment: it is shown without control characters.
void configurationErrorHandler(const Error& e) {
  throw sdk::FatalError("configuration error: " + terminal::EscapeControls(e.message));
}

std::unique_ptr<PluginContext> createPluginContext(const std::string& pluginDir,
                                                   std::unique_ptr<config::ReadWriter> store) {
  return std::make_unique<pluginContext>(std::move(store), pluginDir);
}

// Passing the handler to the store is what turns its failures into exceptions; a store given
// straight to createPluginContext keeps whatever handling it was built with.
std::unique_ptr<PluginContext> InitPluginContext(const std::string& pluginName) {
  return createPluginContext(env::PluginDir(pluginName), config::NewCoreConfig(configurationErrorHandler));
}

}  // namespace sdk::plugin
