// Round trips and connections of one run, read from the emulator's request
// log: nothing is fetched twice, every request of a run shares the run's
// connections, and the search walk opens no more than its batch needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "filters_support.h"
#include "host_fixture.h"

namespace e2e {
namespace {

class Walk : public ::testing::Test {
 protected:
  Walk() : log_(dir_.path() + "/requests.log"), host_(WithConnections(log_.Args())) {
    // More catalogs than a batch has in flight at once.
    emutest::Session s(host_.Emulator());
    for (int i = 1; i <= 12; ++i) {
      auto a = s.Post("/api/v1-beta/catalogs",
                      JSON{{"label", "Extra " + std::to_string(i)}, {"resource_group_id", kGroup},
                           {"short_description", ""}});
      if (a.status != 201) throw std::runtime_error("catalog not created: " + a.raw);
    }
    catalogs_ = s.Get("/api/v1-beta/catalogs").body["resources"].size();
  }

  static std::vector<std::string> WithConnections(std::vector<std::string> args) {
    args.push_back("--log-connections");
    return args;
  }

  // The requests and connections of one command.
  struct Run {
    ProcessResult result;
    std::vector<std::string> requests;  // "METHOD /path", connection lines left out
    int connections = 0;
  };
  Run Catalog(std::vector<std::string> args) {
    log_.Mark();
    Run run;
    run.result = host_.Catalog(std::move(args));
    // The emulator logs a request just after answering it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& line : log_.Since()) {
      if (line.starts_with("CONNECT ")) {
        ++run.connections;
      } else {
        run.requests.push_back(line);
      }
    }
    return run;
  }

  static std::map<std::string, int> Repeated(const std::vector<std::string>& requests) {
    std::map<std::string, int> count;
    for (const auto& r : requests) ++count[r];
    std::erase_if(count, [](const auto& entry) { return entry.second == 1; });
    return count;
  }

  testsupport::TempDir dir_;
  RequestLog log_;
  Host host_;
  std::size_t catalogs_ = 0;
};

TEST_F(Walk, CatalogListIsOneRequestOverOneConnection) {
  auto run = Catalog({"list", "--output", "json"});
  ASSERT_EQ(run.result.status, 0) << Describe(run.result);
  EXPECT_EQ(run.requests, (std::vector<std::string>{"GET /api/v1-beta/catalogs"}));
  EXPECT_EQ(run.connections, 1);
}

TEST_F(Walk, OfferingSearchFetchesEachPageOnceOverAtMostEightConnections) {
  ASSERT_GT(catalogs_, 8u);
  auto run = Catalog({"offering", "search"});
  ASSERT_EQ(run.result.status, 0) << Describe(run.result);
  EXPECT_NE(run.result.out.find("nginx-ingress"), std::string::npos) << run.result.out;
  // The listing, then every catalog's offerings page, each once.
  EXPECT_EQ(run.requests.size(), 1 + catalogs_);
  EXPECT_EQ(std::count(run.requests.begin(), run.requests.end(), "GET /api/v1-beta/catalogs"), 1);
  EXPECT_TRUE(Repeated(run.requests).empty());
  // The pages went out side by side (more than the listing's connection),
  // and never over more connections than a batch has requests in flight.
  EXPECT_GT(run.connections, 1);
  EXPECT_LE(run.connections, 8);
}

TEST_F(Walk, ReadCommandsFetchNothingTwice) {
  const std::vector<std::vector<std::string>> commands = {
      {"offering", "get", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"},
      {"offering", "search", "--catalog", "production", "--version", "1.0"},
      {"get", "--catalog", "Dev Catalog"},
      {"offering", "list", "--catalog", "Dev Catalog"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto run = Catalog(args);
    ASSERT_EQ(run.result.status, 0) << Describe(run.result);
    EXPECT_FALSE(run.requests.empty());
    for (const auto& [request, count] : Repeated(run.requests)) ADD_FAILURE() << request << " sent " << count << " times";
    EXPECT_LE(run.connections, 8);
  }
  // A walk over one catalog needs one connection.
  auto one = Catalog({"offering", "get", "--catalog", "Dev Catalog", "--offering", "nginx-ingress"});
  EXPECT_EQ(one.connections, 1);
}

}  // namespace
}  // namespace e2e
