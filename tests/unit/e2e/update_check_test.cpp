// The update check before every command line: the cached answer, the request
// to the plug-in listing after six hours, the channels and the time-out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "filters_support.h"
#include "host_fixture.h"

namespace e2e {
namespace {

const std::string kProdNotice =
    "\nPlugin version 0.5.9 is now available. To update run: zoltcloud plugin update kantile\n\n";

class UpdateNotice : public ::testing::Test {
 protected:
  // The emulator's listing answers `versions`; every command asks it.
  std::unique_ptr<Host> Start(const std::string& versions, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--log", log_path_, "--plugin-versions", versions};
    args.insert(args.end(), more.begin(), more.end());
    auto host = std::make_unique<Host>(std::move(args));
    listing_ = LocalhostURL(host->Emulator().URL()) + "/hv/list/kantile";
    return host;
  }
  std::map<std::string, std::string> Listing() const { return {{"ORBISEL_PLUGIN_LISTING_URL", listing_}}; }

  JSON PluginConfig(const Host& host) const {
    return JSON::parse(ReadText(PluginConfigPath(host.ConfigHome()).string()), nullptr, false);
  }

  int ListingRequests() const {
    auto all = log_.Since();
    return static_cast<int>(std::count(all.begin(), all.end(), "GET /hv/list/kantile"));
  }

  testsupport::TempDir dir_;
  std::string log_path_ = dir_.path() + "/requests.log";
  RequestLog log_{log_path_};
  std::string listing_;
};

TEST_F(UpdateNotice, CachedNewerVersionWithinSixHoursNeedsNoRequest) {
  auto host = Start("0.9.9");
  WritePluginConfig(host->ConfigHome(), {{"latest-prod-version", "0.5.9"},
                                         {"latest-prod-version-checked", TimeAgo(3600)}});
  log_.Mark();
  auto r = host->Catalog({"list"}, Listing());
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.starts_with(kProdNotice)) << r.out;
  EXPECT_NE(r.out.find("Dev Catalog"), std::string::npos);
  EXPECT_EQ(ListingRequests(), 0);
  EXPECT_EQ(PluginConfig(*host)["latest-prod-version"], "0.5.9");

  // The same version as the plug-in's own: no notice.
  WritePluginConfig(host->ConfigHome(), {{"latest-prod-version", "0.5.2"}});
  r = host->Catalog({"list"}, Listing());
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
}

TEST_F(UpdateNotice, AfterSixHoursTheListingIsAskedAndRewritesTheCache) {
  auto host = Start("0.4.0,0.6.0,0.5.9");
  const std::string old = TimeAgo(7 * 3600);
  WritePluginConfig(host->ConfigHome(), {{"latest-prod-version", "0.5.3"},
                                         {"latest-prod-version-checked", old},
                                         {"latest-prod-version-informed", "x"}});
  log_.Mark();
  auto r = host->Catalog({"list"}, Listing());
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The last element, not the largest.
  EXPECT_TRUE(r.out.starts_with(kProdNotice)) << r.out;
  EXPECT_EQ(ListingRequests(), 1);
  JSON config = PluginConfig(*host);
  EXPECT_EQ(config["latest-prod-version"], "0.5.9");
  EXPECT_EQ(config["latest-prod-version-informed"], "");
  ASSERT_TRUE(config["latest-prod-version-checked"].is_string());
  EXPECT_NE(config["latest-prod-version-checked"], old);
  // The staging keys (seeded fresh by the fixture) are untouched.
  EXPECT_EQ(config["latest-stage-version"], "0.5.2");

  // Fresh again: the next command asks nothing.
  log_.Mark();
  r = host->Catalog({"list"}, Listing());
  EXPECT_TRUE(r.out.starts_with(kProdNotice)) << r.out;
  EXPECT_EQ(ListingRequests(), 0);
}

TEST_F(UpdateNotice, EnvironmentOverridesTheCacheFromBehaviourLevelOne) {
  auto host = Start("0.5.2");
  std::map<std::string, std::string> env = Listing();
  env["KT_LATEST_PROD_VERSION"] = "0.8.0";
  env["KT_LATEST_PROD_VERSION_CHECKED"] = TimeAgo(0);
  log_.Mark();
  // Below level 1.0 the variables are not read: the fixture's cache holds 0.5.2.
  auto r = host->Catalog({"list"}, env);
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
  env["KT_BETA_VERSION"] = "1.0";
  r = host->Catalog({"list"}, env);
  EXPECT_TRUE(r.out.starts_with("\nPlugin version 0.8.0 is now available.")) << r.out;
  EXPECT_EQ(ListingRequests(), 0);
}

TEST_F(UpdateNotice, ListingWhoseLastVersionIsOlderGivesNoNotice) {
  auto host = Start("0.6.0,0.5.1");
  WritePluginConfig(host->ConfigHome(), {{"latest-prod-version-checked", TimeAgo(8 * 3600)}});
  log_.Mark();
  auto r = host->Catalog({"list"}, Listing());
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
  EXPECT_EQ(ListingRequests(), 1);
  EXPECT_EQ(PluginConfig(*host)["latest-prod-version"], "0.5.1");
}

TEST_F(UpdateNotice, StagingChannelAlsoBeforeACompletionRequest) {
  auto host = Start("0.5.2");
  WritePluginConfig(host->ConfigHome(), {{"latest-stage-version", "0.6.1"},
                                         {"latest-stage-version-checked", TimeAgo(60)}});
  // An API endpoint of the staging host selects the staging channel.
  JSON cli = host->ConfigFile();
  cli["APIEndpoint"] = "https://api.stage1.halvane.net";
  std::ofstream(std::filesystem::path(host->ConfigHome()) / "config.json") << cli.dump(2);
  auto env = host->Env();
  env["ZOLTCLOUD_CLI"] = "zoltcloud";
  env["ZOLTCLOUD_PLUGIN_NAMESPACE"] = "catalog";
  env["ORBISEL_PLUGIN_LISTING_URL"] = listing_;
  log_.Mark();
  auto r = testsupport::RunProcess(ORBISEL_BINARY, {"SendCompletion", "fil"}, env);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.starts_with(
      "\nPlugin version 0.6.1 is now available. To update run: zoltcloud plugin update kantile -r stage\n\n"))
      << r.out;
  EXPECT_NE(r.out.find("\nfilter\n"), std::string::npos) << "the completion candidates follow: " << r.out;
  EXPECT_EQ(ListingRequests(), 0);
}

TEST_F(UpdateNotice, ListingThatNeverAnswersDelaysTheCommandByAboutThreeSeconds) {
  // A listening socket that takes connections into its queue and never reads.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 16), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string silent = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/hv/list/kantile";

  auto host = Start("0.9.0");
  auto timed = [&](const std::map<std::string, std::string>& env) {
    auto start = std::chrono::steady_clock::now();
    auto r = host->Catalog({"list"}, env);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(r.out.starts_with("Name")) << "no notice: " << r.out;
    return seconds;
  };
  const double fresh = timed({{"ORBISEL_PLUGIN_LISTING_URL", silent}});
  const std::string old = TimeAgo(7 * 3600);
  WritePluginConfig(host->ConfigHome(), {{"latest-prod-version", "0.5.2"}, {"latest-prod-version-checked", old}});
  const double waited = timed({{"ORBISEL_PLUGIN_LISTING_URL", silent}});
  close(fd);
  std::printf("update check against a silent listing: command %.2f s, with a fresh cache %.2f s\n", waited, fresh);
  RecordProperty("silent_listing_seconds", std::to_string(waited));
  RecordProperty("fresh_cache_seconds", std::to_string(fresh));
  // The command waited for the time-out, and not much longer than it.
  EXPECT_GE(waited, 2.9);
  EXPECT_LE(waited - fresh, 5.0) << "at most about three seconds longer";
  // A failed check is not cached.
  EXPECT_EQ(PluginConfig(*host)["latest-prod-version-checked"], old);
}

// The listing request's three seconds are its own: a token refresh after a
// due check keeps the time-outs it has without one, so a token service that
// needs four seconds still renews an expired login.
TEST_F(UpdateNotice, DueCheckLeavesTheTokenRefreshItsOwnTimeOut) {
  auto host = Start("0.5.2", {"--fault", "/identity/token=slow"});
  // An access token that expired long ago ({"alg":"none"} . {"exp":1000}).
  const std::string expired = "Bearer eyJhbGciOiJub25lIn0.eyJleHAiOjEwMDB9.c2ln";
  JSON cli = host->ConfigFile();
  cli["IAMToken"] = expired;
  std::ofstream(std::filesystem::path(host->ConfigHome()) / "config.json") << cli.dump(2);
  WritePluginConfig(host->ConfigHome(), {{"latest-prod-version-checked", TimeAgo(7 * 3600)}});
  log_.Mark();
  const auto start = std::chrono::steady_clock::now();
  auto r = host->Catalog({"list"}, Listing());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
  EXPECT_NE(r.out.find("Dev Catalog"), std::string::npos) << r.out;
  EXPECT_EQ(ListingRequests(), 1);
  EXPECT_NE(host->ConfigFile()["IAMToken"], expired);
  // The token service's four seconds, the pause after a refresh.
  EXPECT_GE(seconds, 5.0);
}

}  // namespace
}  // namespace e2e
