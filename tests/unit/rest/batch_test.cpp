// Several requests sent at once on one thread: answers in request order,
// failures kept to their own request, connections shared with the requests
// sent alone and never more than the batch's concurrency.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "sdk/rest/client.h"
#include "test_server.h"

namespace {

using sdk::rest::HTTPClient;
using sdk::rest::HTTPRequest;
using testsupport::TestServer;

HTTPRequest Get(const std::string& url) {
  HTTPRequest r;
  r.Method = "GET";
  r.URL = url;
  return r;
}

// Answers every path with its own text after a short wait, so that the
// requests of a batch overlap.
std::unique_ptr<TestServer> EchoServer() {
  auto s = TestServer::HTTP();
  s->Raw().Get(R"(/echo/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    res.set_content(req.matches[1].str(), "text/plain");
  });
  s->Raw().Get("/fail", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("broken", "text/plain");
  });
  s->Raw().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo/landed"); });
  s->Start();
  return s;
}

std::set<int> Ports(const std::vector<testsupport::SeenRequest>& seen) {
  std::set<int> out;
  for (const auto& r : seen) out.insert(r.remotePort);
  return out;
}

TEST(Batch, AnswersComeBackInRequestOrderOverAtMostEightConnections) {
  auto server = EchoServer();
  HTTPClient http;
  std::vector<HTTPRequest> reqs;
  for (int i = 0; i < 20; ++i) reqs.push_back(Get(server->URL() + "/echo/p" + std::to_string(i)));
  auto results = http.SendAll(reqs);
  ASSERT_EQ(results.size(), reqs.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]) << i << ": " << results[i].error().message;
    EXPECT_EQ(results[i]->StatusCode, 200);
    EXPECT_EQ(results[i]->Body, "p" + std::to_string(i));
  }
  const auto ports = Ports(server->Requests());
  EXPECT_EQ(server->Requests().size(), 20u);
  // Sent side by side, and never over more connections than allowed.
  EXPECT_GT(ports.size(), 1u);
  EXPECT_LE(ports.size(), sdk::rest::kMaxConnectionsPerHost);
}

TEST(Batch, ConnectionsAreSharedWithRequestsSentAlone) {
  auto server = EchoServer();
  HTTPClient http;
  ASSERT_TRUE(http.Send(Get(server->URL() + "/echo/first")));
  const int first = server->Last().remotePort;

  std::vector<HTTPRequest> reqs;
  for (int i = 0; i < 8; ++i) reqs.push_back(Get(server->URL() + "/echo/b" + std::to_string(i)));
  for (const auto& r : http.SendAll(reqs)) ASSERT_TRUE(r) << r.error().message;
  auto batchPorts = Ports(server->Requests());
  // The connection of the first request carried part of the batch.
  EXPECT_TRUE(batchPorts.contains(first));
  EXPECT_LE(batchPorts.size(), 8u);

  ASSERT_TRUE(http.Send(Get(server->URL() + "/echo/after")));
  EXPECT_TRUE(batchPorts.contains(server->Last().remotePort));
  EXPECT_EQ(Ports(server->Requests()), batchPorts);
}

TEST(Batch, ConcurrencyOfOneSendsOverOneConnection) {
  auto server = EchoServer();
  HTTPClient http;
  std::vector<HTTPRequest> reqs;
  for (int i = 0; i < 5; ++i) reqs.push_back(Get(server->URL() + "/echo/s" + std::to_string(i)));
  auto results = http.SendAll(reqs, 1);
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]);
    EXPECT_EQ(results[i]->Body, "s" + std::to_string(i));
  }
  EXPECT_EQ(Ports(server->Requests()).size(), 1u);
}

TEST(Batch, EachRequestKeepsItsOwnOutcome) {
  auto server = EchoServer();
  const std::string nowhere = "http://127.0.0.1:1/echo/x";
  HTTPRequest badHeader = Get(server->URL() + "/echo/never");
  badHeader.Headers["X-Evil"] = {"a\r\nInjected: yes"};
  HTTPClient http;
  auto results = http.SendAll({Get(server->URL() + "/echo/one"), Get(server->URL() + "/fail"), Get(nowhere),
                               badHeader, Get(server->URL() + "/moved"), Get(server->URL() + "/echo/last")});
  ASSERT_EQ(results.size(), 6u);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->Body, "one");
  // A status outside 2xx is an answer like any other at this level.
  ASSERT_TRUE(results[1]);
  EXPECT_EQ(results[1]->StatusCode, 500);
  EXPECT_EQ(results[1]->Body, "broken");
  ASSERT_FALSE(results[2]);
  EXPECT_EQ(results[2].error().kind, sdk::rest::kTransportErrorKind);
  ASSERT_FALSE(results[3]);
  EXPECT_NE(results[3].error().message.find("X-Evil"), std::string::npos) << results[3].error().message;
  ASSERT_TRUE(results[4]) << results[4].error().message;
  EXPECT_EQ(results[4]->Body, "landed");
  ASSERT_TRUE(results[5]);
  EXPECT_EQ(results[5]->Body, "last");
  // The refused request never reached the server.
  for (const auto& seen : server->Requests()) EXPECT_NE(seen.path, "/echo/never");
}

// A batch whose requests are made one by one: each when a place is free
// (so never more than the concurrency ahead of the outcomes handed over), an
// outcome handed over as soon as it is there, a request made again when its
// outcome asks for it, one not made at all, and one request sent through the
// same client while the batch is being made.
TEST(Batch, RequestsAreMadeWhenAPlaceIsFree) {
  auto server = EchoServer();
  HTTPClient http;
  constexpr std::size_t kCount = 12, kConcurrency = 3;
  std::vector<int> makes(kCount, 0), outcomes(kCount, 0);
  std::vector<std::size_t> handedOverBefore(kCount, 0);
  std::size_t handedOver = 0;
  std::optional<sdk::Result<sdk::rest::Response>> inner;
  HTTPClient::Batch batch;
  batch.count = kCount;
  batch.make = [&](std::size_t i) -> std::optional<HTTPRequest> {
    ++makes[i];
    handedOverBefore[i] = handedOver;
    if (i == 4) inner = http.Send(Get(server->URL() + "/echo/inner"));
    if (i == 7) return std::nullopt;
    return Get(server->URL() + "/echo/r" + std::to_string(i));
  };
  batch.done = [&](std::size_t i, sdk::Result<sdk::rest::Response> r) {
    EXPECT_TRUE(r) << i << ": " << r.error().message;
    if (r) {
      EXPECT_EQ(r->Body, "r" + std::to_string(i));
    }
    ++outcomes[i];
    ++handedOver;
    return i == 5 && outcomes[i] == 1;  // request 5 once more
  };
  http.SendEach(batch, kConcurrency);

  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(makes[i], i == 5 ? 2 : 1);
    EXPECT_EQ(outcomes[i], i == 5 ? 2 : i == 7 ? 0 : 1);
    // A request is made only when the ones in flight leave a place for it.
    if (i >= kConcurrency) {
      EXPECT_GE(handedOverBefore[i] + kConcurrency, i);
    }
  }
  ASSERT_TRUE(inner && *inner) << (inner ? inner->error().message : "not sent");
  EXPECT_EQ((*inner)->Body, "inner");
  EXPECT_LE(Ports(server->Requests()).size(), kConcurrency + 1);
}

}  // namespace
