// The plug-in context over real configuration files, with token refreshes
// against a local token service.
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "config_test_util.h"
#include "deploy_settings.h"
#include "sdk/config/read_writer.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"

namespace {

using cfgtest::EnvGuard;
using cfgtest::Keys;
using cfgtest::ReadFile;
using cfgtest::ReadJSON;
using cfgtest::TempDir;
using cfgtest::WriteFile;
using sdk::plugin::compareVersion;
using sdk::plugin::PluginContext;

// Pieces between dots are compared as numbers, so 0.10.0 is above 0.9.9. A missing piece counts as
// 0, which makes "1" equal to "1.0.0", and so does a piece that is not a number, which makes
// "0.1.x" equal to "0.1.0".
TEST(CompareVersion, PiecewiseDecimalComparison) {
  const struct {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"0.3.0", "0.1.1", 1}, {"", "0.1.1", -1},     {"1", "1.0.0", 0},      {"0.1.1", "0.1.1", 0},
      {"0.1.0", "0.1.1", -1}, {"0.10.0", "0.9.9", 1}, {"0.1.x", "0.1.0", 0}, {"0.1.1.1", "0.1.1", 1},
      {"2", "10", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersion(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so every row also tests the opposite direction.
    EXPECT_EQ(compareVersion(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

// Every variable the context or the HTTP client reads is controlled per test.
class ContextTest : public ::testing::Test {
 protected:
  // Runs before each test. The proxy variables matter because a proxy set on the machine could
  // divert the requests meant for the local token service, and the others would override what the
  // test files say.
  void SetUp() override {
    for (const char* name :
         {"ZOLTCLOUD_TRACE", "HALVANE_TRACE", "ZOLTCLOUD_COLOR", "HALVANE_COLOR", "ZOLTCLOUD_CLI", "HALVANE_CLI",
          "ZOLTCLOUD_PLUGIN_NAMESPACE", "HALVANE_PLUGIN_NAMESPACE", "IAM_ENDPOINT", "ZOLTCLOUD_HOME", "HALVANE_HOME",
          "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
      env_.Unset(name);
    // All files are looked up below this directory, which keeps the tests away from the real
    // configuration of the user who runs them.
    env_.Set("ZOLTCLOUD_CONFIG_HOME", tmp_.path());
  }

  std::string mainPath() const { return tmp_ / "config.json"; }
  std::string cfPath() const { return tmp_ / ".cf/config.json"; }
  // Gives a fresh context with nothing loaded, so a test that rewrites a file calls this again to
  // see the new content.
  std::unique_ptr<PluginContext> Context() { return sdk::plugin::InitPluginContext("kantile"); }

  // Members are destroyed in reverse order, so the environment is restored first and the directory
  // it pointed to is removed after that.
  TempDir tmp_;
  EnvGuard env_;
};

TEST_F(ContextTest, APIEndpointComesFromTheFileTheSDKVersionNames) {
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "Target": "https://api.cf"})");

  WriteFile(mainPath(), R"({"SDKVersion": "0.3.0", "APIEndpoint": "https://api.main"})");
  EXPECT_EQ(Context()->APIEndpoint(), "https://api.main");

  WriteFile(mainPath(), R"({"SDKVersion": "0.1.0", "APIEndpoint": "https://api.main"})");
  EXPECT_EQ(Context()->APIEndpoint(), "https://api.cf");

  WriteFile(mainPath(), R"({"SDKVersion": "", "APIEndpoint": "https://api.main"})");
  EXPECT_EQ(Context()->APIEndpoint(), "https://api.cf");

  cfgtest::fs::remove(cfPath());
  // The version is still empty, so the missing Cloud Foundry file gives an empty endpoint. The
  // APIEndpoint in the main file is not used as a fallback.
  auto ctx = Context();
  EXPECT_EQ(ctx->APIEndpoint(), "");
  EXPECT_FALSE(ctx->HasAPIEndpoint());
}

TEST_F(ContextTest, EnvironmentOverridesTraceAndColourOnlyWhenNotEmpty) {
  WriteFile(mainPath(), R"({"Trace": "true", "ColorEnabled": "true", "CheckCLIVersionDisabled": true})");
  auto ctx = Context();
  EXPECT_EQ(ctx->Trace(), "true");
  EXPECT_EQ(ctx->ColorEnabled(), "true");
  EXPECT_FALSE(ctx->VersionCheckEnabled());

  // The same context sees the new values, so the variables are read on each call and not kept from
  // its creation.
  env_.Set("ZOLTCLOUD_TRACE", "false");
  env_.Set("HALVANE_COLOR", "false");
  EXPECT_EQ(ctx->Trace(), "false");
  EXPECT_EQ(ctx->ColorEnabled(), "false");

  // A variable set to an empty string counts as unset, and the stored value shows through again.
  env_.Set("ZOLTCLOUD_TRACE", "");
  env_.Set("HALVANE_COLOR", "");
  EXPECT_EQ(ctx->Trace(), "true");
  EXPECT_EQ(ctx->ColorEnabled(), "true");
}

TEST_F(ContextTest, CLINameNamespaceAndPluginDirectoryComeFromTheEnvironment) {
  auto ctx = Context();
  EXPECT_EQ(ctx->CLIName(), "");
  EXPECT_EQ(ctx->CommandNamespace(), "");
  // With only the HALVANE_ variables set, their values are used. Once the ZOLTCLOUD_ ones are set
  // as well, further down, those win.
  env_.Set("HALVANE_CLI", "halvane");
  env_.Set("HALVANE_PLUGIN_NAMESPACE", "old");
  EXPECT_EQ(ctx->CLIName(), "halvane");
  EXPECT_EQ(ctx->CommandNamespace(), "old");
  env_.Set("ZOLTCLOUD_CLI", "zoltcloud");
  env_.Set("ZOLTCLOUD_PLUGIN_NAMESPACE", "catalog");
  EXPECT_EQ(ctx->CLIName(), "zoltcloud");
  EXPECT_EQ(ctx->CommandNamespace(), "catalog");

  EXPECT_EQ(ctx->PluginDirectory(), tmp_ / "plugins/kantile");
  EXPECT_FALSE(cfgtest::fs::exists(mainPath())) << "creating and asking the environment reads no file";
  EXPECT_FALSE(ctx->GetPluginConfig().Exists("latest-prod-version"));
  EXPECT_EQ(ReadFile(tmp_ / "plugins/kantile/config.json"), "{}");
}

TEST_F(ContextTest, BrokenMainFileStopsWithAConfigurationError) {
  // This is valid JSON, but Locale holds a list where text is needed, so decoding fails and not
  // parsing.
  WriteFile(mainPath(), R"({"Locale": ["en_US"]})");
  auto ctx = Context();
  try {
    // The context was created without trouble outside the try block. The file is read, and the
    // error raised, only by this first query.
    ctx->Locale();
    ADD_FAILURE() << "no stop";
  } catch (const sdk::FatalError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("configuration error: cannot decode " + mainPath())) << e.what();
  }
  EXPECT_EQ(ReadFile(mainPath()), R"({"Locale": ["en_US"]})");
}

TEST_F(ContextTest, RefreshWithoutAnyIAMEndpointFails) {
  // The refresh token is present and SetUp cleared IAM_ENDPOINT, so the missing endpoint is the
  // only thing that can stop the refresh.
  WriteFile(mainPath(), R"({"IAMRefreshToken": "r"})");
  auto ctx = Context();
  auto got = ctx->RefreshIAMToken();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "IAM endpoint is not set");
  EXPECT_EQ(ctx->IAMRefreshToken(), "r");

  // There is no Cloud Foundry file in this test, which leaves its side without an endpoint too.
  auto uaa = ctx->CF().RefreshUAAToken();
  ASSERT_FALSE(uaa.has_value());
  EXPECT_EQ(uaa.error().message, "CloudFoundry API endpoint is not set");
}

// A token service on 127.0.0.1 that records the requests it gets.
class TokenService {
 public:
  // Holds copies, as the request object belongs to the server and does not outlive the handler.
  // The multimap keeps a form field that is sent twice.
  struct Seen {
    std::string path;
    std::string authorization;
    std::string contentType;
    std::multimap<std::string, std::string> form;
  };

  // The handler runs on the server's threads while the test thread sets answers and reads
  // requests, so the state they share is touched only under mu_.
  TokenService() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      Seen s{req.path, req.get_header_value("Authorization"), req.get_header_value("Content-Type"), {}};
      httplib::Params params;
      // A form body has the same key=value&key=value shape as a query string, so the query parser
      // can split and decode it.
      httplib::detail::parse_query_text(req.body, params);
      for (auto& [k, v] : params) s.form.emplace(k, v);
      seen_.push_back(std::move(s));
      res.status = status_;
      res.set_content(body_, "application/json");
    };
    // One request per connection: a kept-alive connection would hold stop() up.
    server_.set_keep_alive_max_count(1);
    server_.Post("/identity/token", handler);
    server_.Post("/oauth/token", handler);
    // Binding before the thread starts lets the system pick a free port, and base() is valid as
    // soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket already listens; wait (bounded) for the accept loop so that
    // stop() in the destructor reaches it.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TokenService() {
    // The order matters: the thread leaves listen_after_bind() only after stop(), so joining first
    // would wait without end, and destroying a thread that was not joined terminates the program.
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Sets the status and body for the requests that follow, and stays in force until the next call.
  void Answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
  }
  // Returns a copy made under the lock, so the test can look through it while the server goes on
  // recording.
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards status_, body_ and seen_.
  std::mutex mu_;
  int status_ = 200;
  std::string body_;
  std::vector<Seen> seen_;
};

// The marker tells a field that was not sent from one sent empty. The UAA test relies on this for
// scope, which has to be there with an empty value.
std::string Field(const TokenService::Seen& s, const std::string& key) {
  auto it = s.form.find(key);
  return it == s.form.end() ? std::string("<absent>") : it->second;
}

// Standard base64 with padding, as Basic authorization needs it. The three bytes of "cf:" give
// "Y2Y6" with no padding, one byte left over ends in "==" and two end in "=".
std::string Base64(const std::string& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned n = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    // Shifts bind tighter than &, so n >> 18 & 63 takes the top six bits of the 24.
    out += {a[n >> 18 & 63], a[n >> 12 & 63], a[n >> 6 & 63], a[n & 63]};
  }
  if (in.size() - i == 1) {
    unsigned n = (unsigned char)in[i] << 16;
    out += {a[n >> 18 & 63], a[n >> 12 & 63], '=', '='};
  } else if (in.size() - i == 2) {
    unsigned n = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {a[n >> 18 & 63], a[n >> 12 & 63], a[n >> 6 & 63], '='};
  }
  return out;
}

TEST_F(ContextTest, IAMRefreshPostsTheRefreshFormAndStoresTheNewTokens) {
  TokenService iam;
  iam.Answer(200, R"({"access_token":"new-access","refresh_token":"new-refresh","token_type":"Bearer",
                      "expiration":1700000000,"scope":"ibm"})");
  // The first round sets IAM_ENDPOINT and stores an address that does not answer, so it succeeds
  // only if the variable wins. The second removes the variable and needs the stored address.
  for (bool viaEnvironment : {true, false}) {
    SCOPED_TRACE(viaEnvironment ? "IAM_ENDPOINT" : "stored IAMEndpoint");
    // With IAM_ENDPOINT set the stored endpoint (unreachable here) is not used.
    const std::string stored = viaEnvironment ? "http://127.0.0.1:1" : iam.base();
    WriteFile(mainPath(), R"({"IAMEndpoint": ")" + stored + R"(", "IAMToken": "Bearer old",
      "IAMRefreshToken": "old-refresh", "CloudName": "halvane", "Unknown": {"b": 1, "a": 0.5}})");
    if (viaEnvironment)
      env_.Set("IAM_ENDPOINT", iam.base());
    else
      env_.Unset("IAM_ENDPOINT");
    // One service handles both rounds and keeps what it has seen, so the count is 0 before the
    // first round and 1 before the second.
    const std::size_t before = iam.seen().size();

    auto ctx = Context();
    auto got = ctx->RefreshIAMToken();
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // The stored token is the token_type of the answer, a space and the access_token.
    EXPECT_EQ(*got, "Bearer new-access");
    EXPECT_EQ(ctx->IAMToken(), "Bearer new-access");
    EXPECT_EQ(ctx->IAMRefreshToken(), "new-refresh");

    auto seen = iam.seen();
    ASSERT_EQ(seen.size(), before + 1);
    const auto& req = seen.back();
    EXPECT_EQ(req.path, "/identity/token");
    EXPECT_EQ(req.authorization, "Basic " + Base64(std::string("hv:") + deploy::kIAMClientSecret));
    EXPECT_TRUE(req.contentType.starts_with("application/x-www-form-urlencoded")) << req.contentType;
    EXPECT_EQ(Field(req, "grant_type"), "refresh_token");
    EXPECT_EQ(Field(req, "refresh_token"), "old-refresh");
    EXPECT_EQ(Field(req, "response_type"), "cloud_iam");

    auto doc = ReadJSON(mainPath());
    // The save writes the keys sorted and keeps Unknown, which the answer says nothing about.
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"CloudName", "IAMEndpoint", "IAMRefreshToken", "IAMToken", "Unknown"}));
    EXPECT_EQ(doc["IAMToken"], "Bearer new-access");
    EXPECT_EQ(doc["IAMRefreshToken"], "new-refresh");
    // The address from the environment serves for the request only and must not end up in the
    // file.
    EXPECT_EQ(doc["IAMEndpoint"], stored);
    EXPECT_EQ(doc["Unknown"]["a"], 0.5);
  }
}

TEST_F(ContextTest, FailedIAMRefreshReturnsTheErrorAndKeepsTheTokens) {
  TokenService iam;
  iam.Answer(400, R"({"errorCode":"HVNIM0407E","errorMessage":"Refresh token expired","errorDetails":""})");
  // The file text is kept so that the last check can compare bytes. Even a save with equal values
  // would show there, since it would lay the JSON out differently.
  const std::string file = R"({"IAMEndpoint": ")" + iam.base() + R"(", "IAMToken": "Bearer old", "IAMRefreshToken": "r"})";
  WriteFile(mainPath(), file);
  auto ctx = Context();
  auto got = ctx->RefreshIAMToken();
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().message.find("Refresh token expired"), std::string::npos) << got.error().message;
  EXPECT_EQ(ctx->IAMToken(), "Bearer old");
  EXPECT_EQ(ReadFile(mainPath()), file);
}

TEST_F(ContextTest, UAARefreshStoresTheNewTokensInTheCloudFoundryFile) {
  TokenService uaa;
  uaa.Answer(200, R"({"access_token":"uaa-access","refresh_token":"uaa-refresh","token_type":"bearer","expires_in":600})");
  // The token request goes to AuthorizationEndpoint. Target names another host and must come
  // through the refresh unchanged.
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "Target": "https://api.cf", "APIVersion": "2.1",
    "AuthorizationEndpoint": ")" + uaa.base() + R"(", "AccessToken": "bearer old", "RefreshToken": "uaa-old",
    "Extra": [1, 2]})");
  auto ctx = Context();
  auto got = ctx->CF().RefreshUAAToken();
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // The prefix follows the token_type of the answer, lower case here, where the IAM answer gave
  // "Bearer".
  EXPECT_EQ(*got, "bearer uaa-access");
  EXPECT_EQ(ctx->CF().UAAToken(), "bearer uaa-access");

  auto seen = uaa.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/oauth/token");
  // The client is "cf" with an empty password, so the colon is the last character before encoding.
  EXPECT_EQ(seen[0].authorization, "Basic " + Base64("cf:"));
  EXPECT_EQ(Field(seen[0], "grant_type"), "refresh_token");
  EXPECT_EQ(Field(seen[0], "refresh_token"), "uaa-old");
  EXPECT_EQ(Field(seen[0], "scope"), "");

  auto doc = ReadJSON(cfPath());
  EXPECT_EQ(doc["AccessToken"], "bearer uaa-access");
  EXPECT_EQ(doc["RefreshToken"], "uaa-refresh");
  EXPECT_EQ(doc["Extra"], nlohmann::ordered_json::parse("[1,2]"));
  EXPECT_EQ(doc["Target"], "https://api.cf");
  EXPECT_FALSE(cfgtest::fs::exists(mainPath())) << "the UAA refresh touches only the Cloud Foundry file";
}

}  // namespace

namespace {

// The main file's persistor, recording the bytes of every save.
class RecordingPersistor final : public sdk::config::Persistor {
 public:
  // Keeps a reference to the caller's vector, which therefore has to outlive this object and the
  // store that owns it.
  RecordingPersistor(std::string path, std::vector<std::string>& saves) : disk_(std::move(path)), saves_(saves) {}
  bool Exists() override { return disk_.Exists(); }
  sdk::Status Load(sdk::config::DataInterface& data) override { return disk_.Load(data); }
  sdk::Status Save(sdk::config::DataInterface& data) override {
    // The data is marshalled here only for the record, and disk_ then saves it on its own. If
    // marshalling fails nothing is recorded, and the status returned is the one from disk_.
    auto bytes = data.Marshal();
    if (bytes) saves_.push_back(*bytes);
    return disk_.Save(data);
  }
  sdk::Result<std::string> ReadCurrent() override { return disk_.ReadCurrent(); }

 private:
  sdk::config::DiskPersistor disk_;
  std::vector<std::string>& saves_;
};

// A refresh saves the new pair in one write (a kill can never leave a new
// access token beside an old refresh token); an answer without a refresh
// token keeps the stored one, which later refreshes still need.
TEST_F(ContextTest, IAMRefreshSavesBothTokensInOneWrite) {
  // refreshAfter is the refresh token expected in memory and on disk afterwards: r2 when the
  // answer brings one, and r1 when it is missing or empty.
  const struct {
    const char* name;
    const char* answer;
    const char* refreshAfter;
  } cases[] = {
      {"both tokens", R"({"access_token":"a2","refresh_token":"r2","token_type":"Bearer","expiration":1})", "r2"},
      {"no refresh token", R"({"access_token":"a2","token_type":"Bearer","expiration":1})", "r1"},
      {"empty refresh token", R"({"access_token":"a2","refresh_token":"","token_type":"Bearer","expiration":1})",
       "r1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TokenService iam;
    iam.Answer(200, c.answer);
    WriteFile(mainPath(), R"({"IAMEndpoint": ")" + iam.base() +
                              R"(", "IAMToken": "Bearer a1", "IAMRefreshToken": "r1", "Locale": "en_US"})");
    // Declared before the store and the context, so it is destroyed after both and the persistor's
    // reference stays valid.
    std::vector<std::string> saves;
    auto store = sdk::config::NewCoreConfigFromPersistor(
        sdk::config::NewDiskPersistor(cfPath()), std::make_unique<RecordingPersistor>(mainPath(), saves),
        sdk::plugin::configurationErrorHandler);
    // The context takes over the store, and with it the recording persistor, so saves made by the
    // refresh land in the vector.
    auto ctx = sdk::plugin::createPluginContext(tmp_ / "plugins/kantile", std::move(store));
    auto got = ctx->RefreshIAMToken();
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, "Bearer a2");
    // The check is fatal because saves[0] is read next. Storing the two tokens one after the other
    // would give two entries.
    ASSERT_EQ(saves.size(), 1u) << "one write for the pair";
    auto saved = nlohmann::json::parse(saves[0]);
    EXPECT_EQ(saved["IAMToken"], "Bearer a2");
    EXPECT_EQ(saved["IAMRefreshToken"], c.refreshAfter);
    EXPECT_EQ(ctx->IAMRefreshToken(), c.refreshAfter);
    EXPECT_EQ(ReadJSON(mainPath())["IAMRefreshToken"], c.refreshAfter);
  }
}

TEST_F(ContextTest, UAARefreshWithoutRefreshTokenKeepsTheStoredOne) {
  TokenService uaa;
  uaa.Answer(200, R"({"access_token":"uaa-access","token_type":"bearer","expires_in":600})");
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "Target": "https://api.cf", "APIVersion": "2.1",
    "AuthorizationEndpoint": ")" + uaa.base() + R"(", "AccessToken": "bearer old", "RefreshToken": "uaa-old"})");
  auto ctx = Context();
  auto got = ctx->CF().RefreshUAAToken();
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // Storing an empty value here would leave nothing to send with the next refresh.
  EXPECT_EQ(ctx->CF().UAARefreshToken(), "uaa-old");
  auto doc = ReadJSON(cfPath());
  EXPECT_EQ(doc["AccessToken"], "bearer uaa-access");
  EXPECT_EQ(doc["RefreshToken"], "uaa-old");
}

}  // namespace
