// Shared pieces of the API client tests: a recording HTTP service with canned
// answers, a session whose tokens the test controls, a plugin context for the
// host-side rules, a trace recorder and signed-looking access tokens.
#pragma once

#include "unit/rest/test_server.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/api/endpoint.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"
#include "fake_cf.h"
#include "sdk/trace/trace.h"

namespace apitest {

using testsupport::ScopedEnv;
using testsupport::SeenRequest;
using testsupport::TempDir;
using testsupport::TestServer;

struct Canned {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// An HTTP server that answers "METHOD target" (target exactly as sent, query
// included) with a canned answer, and 404 with a JSON body otherwise.
class FakeService {
 public:
  FakeService() : server_(TestServer::HTTP()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Canned c{404, R"({"message":"no route"})"};
      {
        std::lock_guard lock(mu_);
        auto it = routes_.find(req.method + " " + req.target);
        if (it != routes_.end()) c = it->second;
        if (refused_.contains(req.get_header_value("Authorization"))) c = {401, R"({"message":"token expired"})"};
      }
      res.status = c.status;
      if (!c.body.empty()) res.set_content(c.body, c.contentType.c_str());
    };
    auto& s = server_->Raw();
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
    s.Patch(".*", handler);
    server_->Start();
  }

  void On(const std::string& methodAndTarget, Canned answer) {
    std::lock_guard lock(mu_);
    routes_[methodAndTarget] = std::move(answer);
  }
  // Requests that carry this Authorization are answered 401.
  void Refuse(const std::string& authorization) {
    std::lock_guard lock(mu_);
    refused_.insert(authorization);
  }
  std::string URL() const { return server_->URL(); }
  std::vector<SeenRequest> Requests() const { return server_->Requests(); }
  SeenRequest Last() const { return server_->Last(); }

 private:
  std::unique_ptr<TestServer> server_;
  std::mutex mu_;
  std::map<std::string, Canned> routes_;
  std::set<std::string> refused_;
};

// The offerings pages of the search tests' catalogs: "c1" with two offerings
// ("Redis Cache" with a helm and an operator kind, "Postgres"), "c2" with one
// offering without kinds, "c3" with none.
inline void RouteSearchPages(FakeService& s) {
  s.On("GET /api/v1-beta/catalogs/c1/offerings",
       {200, R"({"resources":[
         {"id":"o1","label":"Redis Cache","kinds":[
            {"id":"k1","format_kind":"helm","versions":[{"id":"v1","version":"1.0.0"},{"id":"v2","version":"2.0.0"}]},
            {"id":"k2","format_kind":"operator","versions":[{"id":"v3","version":"2.1.0"}]}]},
         {"id":"o2","label":"Postgres","kinds":[
            {"id":"k3","format_kind":"helm","versions":[{"id":"v4","version":"1.5.0"}]}]}]})"});
  s.On("GET /api/v1-beta/catalogs/c2/offerings", {200, R"({"resources":[{"id":"o3","label":"Lonely"}]})"});
  s.On("GET /api/v1-beta/catalogs/c3/offerings", {200, R"({"resources":[]})"});
}

// "Bearer " and an unsigned token with the given payload claims.
std::string MakeToken(const nlohmann::json& payload, const std::string& type = "Bearer");
std::string Base64URL(const std::string& raw);
int64_t NowSeconds();

using testsupport::FakeCF;

// The host state as the test sets it, for what is read from the host. A
// refresh hands out `nextToken` (or fails with `refreshError`) and counts
// the calls.
class FakeContext : public sdk::plugin::PluginContext {
 public:
  FakeContext();

  std::string token;
  std::string refreshToken = "refresh-1";
  std::string nextToken;
  std::string refreshError;
  int refreshes = 0;
  std::string cloudName = "zoltcloud-test";
  std::string apiEndpoint;
  sdk::models::Account account{"acc-guid", "Account", "owner"};
  sdk::models::ResourceGroup group{"rg-guid", "default", "ACTIVE", true, ""};

  std::string APIEndpoint() override { return apiEndpoint; }
  sdk::plugin::CFContext& CF() override { return cf_; }
  std::string DORNEnvID() override { return {}; }
  std::string CLIName() override { return {}; }
  std::string CloudName() override { return cloudName; }
  std::string CloudType() override { return {}; }
  std::string ColorEnabled() override { return {}; }
  std::string CommandNamespace() override { return {}; }
  std::string ConsoleEndpoint() override { return {}; }
  sdk::models::Account CurrentAccount() override { return account; }
  sdk::models::Region CurrentRegion() override { return {}; }
  sdk::models::ResourceGroup CurrentResourceGroup() override { return group; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasAPIEndpoint() override { return !apiEndpoint.empty(); }
  bool HasTargetedAccount() override { return true; }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedDORN() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return false; }
  bool HasTargetedResourceGroup() override { return !group.GUID.empty(); }
  std::string IAMEndpoint() override { return {}; }
  std::string IAMRefreshToken() override { return refreshToken; }
  std::string IAMToken() override { return token; }
  std::string IMSAccountID() override { return {}; }
  bool IsLoggedIn() override { return !token.empty(); }
  bool IsLoggedInWithServiceID() override { return false; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return "en_US"; }
  sdk::plugin::PluginConfig& GetPluginConfig() override { return *config_; }
  std::string PluginDirectory() override { return dir_.path().string(); }
  sdk::Result<std::string> RefreshIAMToken() override;
  std::string Trace() override { return {}; }
  std::string UserEmail() override { return {}; }
  bool VersionCheckEnabled() override { return false; }

 private:
  FakeCF cf_;
  TempDir dir_;
  std::unique_ptr<sdk::plugin::PluginConfig> config_;
};

// Keeps every trace text while alive, then restores the previous logger.
class TraceRecorder : public sdk::trace::Printer {
 public:
  static std::shared_ptr<TraceRecorder> Install();
  ~TraceRecorder() override = default;
  void Print(std::string_view t) override { Add(t); }
  void Printf(std::string_view t) override { Add(t); }
  void Println(std::string_view t) override { Add(t); }
  std::string All() const;
  int Count(std::string_view needle) const;
  // Each trace call's text, in order.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  void Add(std::string_view t) {
    std::lock_guard lock(mu_);
    lines_.emplace_back(t);
  }
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// Installs a recorder for the scope and puts the silent logger back after it.
class ScopedTrace {
 public:
  ScopedTrace() : recorder(TraceRecorder::Install()) {}
  ~ScopedTrace() { sdk::trace::SetLogger(nullptr); }
  std::shared_ptr<TraceRecorder> recorder;
};

// The host's token pair as a test sets it: the stored access token (valid
// for an hour at first) and the refresh, which hands out `nextToken` (or
// fails with `refreshError`) and is counted.
struct FakeTokens {
  FakeTokens();
  std::string token;
  std::string nextToken;
  std::string refreshError;
  int refreshes = 0;
  // Called whenever the token is read (a test may change it there).
  std::function<void(FakeTokens&)> onRead;
};

// A service, a logged-in user with a valid token and an endpoint over a
// session made here: base URLs at the service (Pandex below "/px"), account
// "acc-guid", group "rg-guid", refresh token "refresh-1", no trace, pauses
// only counted.
class Harness {
 public:
  Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // A session like the one `ep` was made over.
  kt::api::Session Session();
  // Another record over that session, with options.
  kt::api::KantileEndpoint Endpoint(const std::vector<kt::api::EndpointOpt>& opts);

  FakeService service;
  FakeTokens tokens;
  std::vector<std::chrono::milliseconds> pauses;
  kt::api::KantileEndpoint ep;
};

}  // namespace apitest
