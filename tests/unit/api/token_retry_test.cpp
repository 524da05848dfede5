// A 401 answer to a token that expires within 30 seconds of the time the
// request was sent (or has expired since) is a token that ran out on its
// way: the request is sent once more after one refresh. Any other 401 is
// reported as it is.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "support.h"

namespace apitest {
namespace {

struct RetryCase {
  const char* name;
  nlohmann::json claims;     // of the token the service refuses
  bool refreshFails = false;
  bool freshRefused = false;  // the refreshed token is refused too
  int sends;                  // requests the service sees
  int refreshes;
  std::string error;          // empty: success
};

TEST(TokenRetry, RefusedTokensThatRanOutOnTheWay) {
  const std::string kFailed = "error response from server: Error response from server. Status code: 401";
  const std::vector<RetryCase> cases = {
      {"expires in 10 s", {{"exp", NowSeconds() + 10}}, false, false, 2, 1, ""},
      {"expires in 30 s", {{"exp", NowSeconds() + 30}}, false, false, 2, 1, ""},
      {"expires in an hour", {{"exp", NowSeconds() + 3600}}, false, false, 1, 0, kFailed},
      {"no expiry", {{"sub", "someone"}}, false, false, 1, 0, kFailed},
      {"refresh fails", {{"exp", NowSeconds() + 10}}, true, false, 1, 1,
       "error response from server: Login token is expired. Please update tokens using 'zoltcloud login' and try "
       "again"},
      {"refreshed token refused too: sent once more only", {{"exp", NowSeconds() + 10}}, false, true, 2, 1, kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.service.On("GET /api/v1-beta/catalogs", {200, R"({"resources":[{"id":"c1","label":"One"}]})"});
    h.tokens.token = MakeToken(c.claims);
    h.ep.AccessToken = h.tokens.token;
    h.tokens.nextToken = MakeToken({{"exp", NowSeconds() + 3600}});
    if (c.refreshFails) h.tokens.refreshError = "refresh refused";
    h.service.Refuse(h.tokens.token);
    if (c.freshRefused) h.service.Refuse(h.tokens.nextToken);

    auto r = h.ep.ListCatalogs();
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message;
      ASSERT_EQ(r->size(), 1u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
    const auto seen = h.service.Requests();
    ASSERT_EQ(static_cast<int>(seen.size()), c.sends);
    EXPECT_EQ(h.tokens.refreshes, c.refreshes);
    EXPECT_EQ(h.pauses.size(), static_cast<std::size_t>(c.refreshes > 0 && !c.refreshFails ? 1 : 0));
    if (c.sends == 2) {
      EXPECT_EQ(seen[1].headers.find("Authorization")->second, h.tokens.nextToken);
    }
  }
}

// In a batch, the requests refused for one token that ran out share one
// refresh, and each is sent once more.
TEST(TokenRetry, ABatchRefreshesOnceForAllItsRefusals) {
  Harness h;
  const std::string dying = MakeToken({{"exp", NowSeconds() + 5}});
  const std::string fresh = MakeToken({{"exp", NowSeconds() + 3600}});
  h.tokens.token = dying;
  h.tokens.nextToken = fresh;
  h.ep.AccessToken = dying;
  h.service.Refuse(dying);
  std::vector<kt::models::Offerings> pages(6);
  std::vector<kt::api::BatchRequest> batch;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string id = "c" + std::to_string(i);
    h.service.On("GET /api/v1-beta/catalogs/" + id + "/offerings",
                 {200, R"({"resources":[{"id":"o)" + id + R"(","label":"Tool"}]})"});
    batch.push_back({"/api/v1-beta/catalogs/" + id + "/offerings", kt::api::ResultTarget::Record(&pages[i])});
  }
  std::map<std::size_t, int> outcomes;
  h.ep.makeRequests(batch, [&](std::size_t i, sdk::Result<sdk::rest::Response>&& r) {
    EXPECT_TRUE(r) << i << ": " << r.error().message;
    ++outcomes[i];
  });
  ASSERT_EQ(outcomes.size(), pages.size());
  for (const auto& [i, count] : outcomes) EXPECT_EQ(count, 1) << i;
  for (const auto& page : pages) EXPECT_EQ(page.Resources.size(), 1u);
  EXPECT_EQ(h.tokens.refreshes, 1);
  int refused = 0, resent = 0;
  for (const auto& seen : h.service.Requests()) {
    const std::string auth = seen.headers.find("Authorization")->second;
    refused += auth == dying;
    resent += auth == fresh;
  }
  EXPECT_EQ(resent, 6);
  EXPECT_GE(refused, 1);
  EXPECT_LE(refused, 6);
}

}  // namespace
}  // namespace apitest
