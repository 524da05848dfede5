// The search walk fetches the offerings pages of the matching catalogs as one
// batch. Whatever the batch does, the walk must return, fail and trace
// exactly as the walk that fetches one page after another.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

#include "plugin/models/json.h"
#include "support.h"

namespace apitest {
namespace {

// Twelve catalogs, more than one batch holds at once: "Alpha Tools" with two
// offerings, "Beta" with one offering without kinds, "Empty" with none, and
// "Spare 1".."Spare 9" with one offering each.
void RouteWalk(FakeService& s) {
  std::string listing = R"({"resources":[{"id":"c1","label":"Alpha Tools"},{"id":"c2","label":"Beta"},)"
                        R"({"id":"c3","label":"Empty"})";
  for (int i = 1; i <= 9; ++i) {
    const std::string id = "s" + std::to_string(i);
    listing += R"(,{"id":")" + id + R"(","label":"Spare )" + std::to_string(i) + R"("})";
    s.On("GET /api/v1-beta/catalogs/" + id + "/offerings",
         {200, R"({"resources":[{"id":"o)" + id + R"(","label":"Tool )" + std::to_string(i) +
                   R"(","kinds":[{"id":"k)" + id + R"(","versions":[{"id":"v)" + id + R"(","version":"1.)" +
                   std::to_string(i) + R"(.0"}]}]}]})"});
  }
  s.On("GET /api/v1-beta/catalogs", {200, listing + "]}"});
  RouteSearchPages(s);
}

// The trace with what differs between two runs made the same: times, the
// server's port, elapsed milliseconds, and the server's word on whether it
// keeps the connection open (which depends on how many requests the
// connection carried).
std::vector<std::string> Comparable(const std::vector<std::string>& lines) {
  static const std::regex stamp(R"(\[\d{4}-\d\d-\d\dT[^\]]*\])");
  static const std::regex port(R"((127\.0\.0\.1|localhost):\d+)");
  static const std::regex elapsed(R"(\d+ms)");
  static const std::regex httpDate(R"([A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT)");
  static const std::regex keepAlive(R"((Connection: close|Keep-Alive: [^\r\n]*)\r\n)");
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string l = std::regex_replace(line, stamp, "[TIME]");
    l = std::regex_replace(l, port, "HOST");
    l = std::regex_replace(l, elapsed, "Nms");
    l = std::regex_replace(l, keepAlive, "");
    out.push_back(std::regex_replace(l, httpDate, "DATE"));
  }
  return out;
}

struct Outcome {
  std::string result;  // the catalogs as JSON, or the error text
  std::vector<std::string> trace;
  int refreshes = 0;
  std::size_t pauses = 0;
  std::vector<std::string> fetched;  // request targets the service saw, sorted
};

struct WalkCase {
  const char* name;
  std::string catalog, offering, version;
  std::function<void(Harness&)> setup;
};

Outcome Walk(const WalkCase& c, std::size_t concurrency) {
  Harness h;
  h.ep.BatchConcurrency = concurrency;
  RouteWalk(h.service);
  if (c.setup) c.setup(h);
  h.ep.AccessToken = h.tokens.token;
  ScopedTrace trace;
  auto r = h.ep.Search(c.catalog, c.offering, c.version);
  Outcome o;
  if (r) {
    kt::models::JSON list = kt::models::JSON::array();
    for (const auto& catalog : *r) list.push_back(kt::models::ToJSON(catalog));
    o.result = kt::models::Dump(list, 2);
  } else {
    o.result = "error: " + r.error().message;
  }
  o.trace = Comparable(trace.recorder->Lines());
  o.refreshes = h.tokens.refreshes;
  o.pauses = h.pauses.size();
  for (const auto& seen : h.service.Requests()) o.fetched.push_back(seen.method + " " + seen.target);
  std::sort(o.fetched.begin(), o.fetched.end());
  return o;
}

TEST(SearchWalk, BatchedWalkEqualsTheWalkOnePageAfterAnother) {
  auto failPage = [](const std::string& id, Canned answer) {
    return [id, answer](Harness& h) { h.service.On("GET /api/v1-beta/catalogs/" + id + "/offerings", answer); };
  };
  const std::vector<WalkCase> cases = {
      {"no queries", "", "", "", nullptr},
      {"catalog query", "spare", "", "", nullptr},
      {"offering query", "", "redis", "", nullptr},
      {"version query", "", "", "2.", nullptr},
      {"all three by ID", "c1", "o2", "v4", nullptr},
      {"nothing matches", "no such catalog", "", "", nullptr},
      {"failed page in the middle (JSON error)", "", "", "", failPage("s4", {503, R"({"message":"busy"})"})},
      {"failed page in the middle (text)", "", "", "", failPage("c2", {500, "boom", "text/plain"})},
      {"last page failed", "", "", "", failPage("s9", {404, "gone", "text/plain"})},
      {"two pages failed: the later error is reported", "", "", "",
       [](Harness& h) {
         h.service.On("GET /api/v1-beta/catalogs/c1/offerings", {500, "first", "text/plain"});
         h.service.On("GET /api/v1-beta/catalogs/s7/offerings", {500, "second", "text/plain"});
       }},
      {"page that is not JSON", "", "", "", failPage("s2", {200, "<html>", "text/html"})},
      {"expired token", "", "", "",
       [](Harness& h) {
         h.tokens.token = MakeToken({{"exp", NowSeconds() - 100}});
         h.tokens.nextToken = MakeToken({{"exp", NowSeconds() + 3600}});
       }},
      {"expired token that cannot be refreshed", "", "", "",
       [](Harness& h) {
         h.tokens.token = MakeToken({{"exp", NowSeconds() - 100}});
         h.tokens.refreshError = "refresh refused";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome one = Walk(c, 1);
    const Outcome batched = Walk(c, 8);
    EXPECT_EQ(batched.result, one.result);
    EXPECT_EQ(batched.trace, one.trace);
    EXPECT_EQ(batched.refreshes, one.refreshes);
    EXPECT_EQ(batched.pauses, one.pauses);
    EXPECT_EQ(batched.fetched, one.fetched);
  }
}

// The outcomes the comparison above relies on, so that it cannot pass by two
// walks failing alike.
TEST(SearchWalk, OutcomesOfTheBatchedWalk) {
  {
    const Outcome o = Walk({"no queries", "", "", "", nullptr}, 8);
    auto list = kt::models::JSON::parse(o.result);
    ASSERT_TRUE(list.is_array()) << o.result;
    // Listing order; "Empty" has no offerings and is left out.
    std::vector<std::string> ids;
    for (const auto& c : list) ids.push_back(c["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"c1", "c2", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}));
    // One listing and twelve pages, none twice.
    EXPECT_EQ(o.fetched.size(), 13u);
    EXPECT_EQ(std::adjacent_find(o.fetched.begin(), o.fetched.end()), o.fetched.end());
    // Each page's block: two token checks, the URL, the request, the answer.
    const std::string page = "Request URL GET http://HOST/api/v1-beta/catalogs/s3/offerings";
    auto at = std::find(o.trace.begin(), o.trace.end(), page);
    ASSERT_NE(at, o.trace.end());
    ASSERT_GE(at - o.trace.begin(), 2);
    EXPECT_EQ(*(at - 1), "Validating IAM token locally");
    EXPECT_EQ(*(at - 2), "Validating IAM token locally");
    ASSERT_LT(at + 2, o.trace.end());
    EXPECT_NE((at + 1)->find("GET /api/v1-beta/catalogs/s3/offerings"), std::string::npos) << *(at + 1);
    EXPECT_NE((at + 2)->find("RESPONSE:"), std::string::npos) << *(at + 2);
    EXPECT_NE((at + 2)->find("Tool 3"), std::string::npos) << *(at + 2);
  }
  {
    const Outcome o = Walk({"middle", "", "", "", [](Harness& h) {
                              h.service.On("GET /api/v1-beta/catalogs/s4/offerings", {500, "boom", "text/plain"});
                            }},
                           8);
    EXPECT_EQ(o.result, "error: Error response from server. Status code: 500; message: boom");
    // The walk went on past the failed page.
    EXPECT_NE(std::find(o.fetched.begin(), o.fetched.end(), "GET /api/v1-beta/catalogs/s9/offerings"),
              o.fetched.end());
  }
  {
    const Outcome o = Walk({"expired", "", "", "", [](Harness& h) {
                              h.tokens.token = MakeToken({{"exp", NowSeconds() - 100}});
                              h.tokens.nextToken = MakeToken({{"exp", NowSeconds() + 3600}});
                            }},
                           8);
    EXPECT_EQ(o.refreshes, 1);
    EXPECT_EQ(o.pauses, 1u);
    EXPECT_EQ(std::count(o.trace.begin(), o.trace.end(), "The IAM token is expired, attempting to refresh"), 1);
  }
}

// A batch on its own: an expired token is refreshed once, by the first
// request's check, before that request is sent; every request then carries
// the new token.
TEST(SearchWalk, BatchRefreshesAnExpiredTokenOnce) {
  Harness h;
  RouteWalk(h.service);
  const std::string fresh = MakeToken({{"exp", NowSeconds() + 3600}});
  h.tokens.token = MakeToken({{"exp", NowSeconds() - 100}});
  h.tokens.nextToken = fresh;
  h.ep.AccessToken = h.tokens.token;
  std::vector<kt::models::Offerings> pages(3);
  std::vector<kt::api::BatchRequest> batch;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    batch.push_back({"/api/v1-beta/catalogs/s" + std::to_string(i + 1) + "/offerings",
                     kt::api::ResultTarget::Record(&pages[i])});
  }
  std::vector<std::optional<sdk::Result<sdk::rest::Response>>> results(batch.size());
  h.ep.makeRequests(batch, [&](std::size_t i, sdk::Result<sdk::rest::Response>&& r) {
    EXPECT_FALSE(results[i]) << "request " << i << " finished twice";
    results[i] = std::move(r);
  });
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]) << "request " << i << " never finished";
    ASSERT_TRUE(*results[i]) << results[i]->error().message;
    ASSERT_EQ(pages[i].Resources.size(), 1u);
    EXPECT_EQ(pages[i].Resources[0].Label, "Tool " + std::to_string(i + 1));
  }
  EXPECT_EQ(h.tokens.refreshes, 1);
  EXPECT_EQ(h.pauses.size(), 1u);
  for (const auto& seen : h.service.Requests()) {
    auto auth = seen.headers.find("Authorization");
    ASSERT_NE(auth, seen.headers.end());
    EXPECT_EQ(auth->second, fresh);
  }
}

// A token that runs out while a batch is on its way: each request's token is
// checked when that request is sent, so the requests sent after the expiry
// carry a refreshed token, after one refresh, and none carries the expired
// one.
TEST(SearchWalk, EachRequestsTokenIsCheckedWhenItIsSent) {
  Harness h;
  h.ep.BatchConcurrency = 2;
  RouteWalk(h.service);
  const std::string first = MakeToken({{"exp", NowSeconds() + 3600}, {"n", 1}});
  const std::string expired = MakeToken({{"exp", NowSeconds() - 100}});
  const std::string fresh = MakeToken({{"exp", NowSeconds() + 3600}, {"n", 2}});
  h.tokens.token = first;
  h.tokens.nextToken = fresh;
  h.ep.AccessToken = first;
  // The stored token runs out once the service has seen four requests.
  h.tokens.onRead = [&](FakeTokens& c) {
    if (c.token == first && h.service.Requests().size() >= 4) c.token = expired;
  };
  std::vector<kt::models::Offerings> pages(9);
  std::vector<kt::api::BatchRequest> batch;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    batch.push_back({"/api/v1-beta/catalogs/s" + std::to_string(i + 1) + "/offerings",
                     kt::api::ResultTarget::Record(&pages[i])});
  }
  int succeeded = 0;
  h.ep.makeRequests(batch, [&](std::size_t i, sdk::Result<sdk::rest::Response>&& r) {
    EXPECT_TRUE(r) << i << ": " << r.error().message;
    if (r) ++succeeded;
  });
  EXPECT_EQ(succeeded, 9);
  EXPECT_EQ(h.tokens.refreshes, 1);
  std::map<std::string, int> carried;
  for (const auto& seen : h.service.Requests()) ++carried[seen.headers.count("Authorization") ? seen.headers.find("Authorization")->second : ""];
  EXPECT_EQ(carried[expired], 0);
  EXPECT_GE(carried[first], 4);
  EXPECT_GE(carried[fresh], 1);
  EXPECT_EQ(carried[first] + carried[fresh], 9);
}

}  // namespace
}  // namespace apitest
