// The request pipeline against a local service: identity headers, error forms,
// token refresh, connection reuse, time limit, trace dumps and hostile bodies.
#include <gtest/gtest.h>

#include <fstream>

#include "plugin/errors/errors.h"
#include "plugin/api/token_check.h"
#include "support.h"

namespace apitest {
namespace {

using kt::api::ResultTarget;
namespace models = kt::models;

// Covers what a request carries when the session is not traced. The token is sent as held,
// including its type word.
TEST(Pipeline, SendsIdentityHeadersAndNoPragmaWithoutTrace) {
  Harness h;
  h.ep.Session.ResourceGroup = "";
  h.service.On("GET /api/v1-beta/catalogaccount", {200, R"({"account_filters":{"include_all":true}})"});
  auto r = h.ep.GetAccountFilter();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->AccountFilter.IncludeAll);

  SeenRequest seen = h.service.Last();
  EXPECT_EQ(seen.Header("Authorization"), h.tokens.token);
  EXPECT_EQ(seen.Header("X-Auth-Refresh-Token"), "refresh-1");
  EXPECT_EQ(seen.Header("X-Auth-Resource-Account"), "acc-guid");
  EXPECT_EQ(seen.Header("Accept"), "application/json");
  EXPECT_EQ(seen.Header("Content-Type"), "application/json");
  // The header's absence is checked by presence, because Header() alone could not tell a missing
  // header from an empty one.
  EXPECT_FALSE(seen.HasHeader("Pragma"));
}

TEST(Pipeline, EmptyResourceGroupIsStillSent) {
  Harness h;
  h.ep.Session.ResourceGroup = "";
  // The server library drops headers whose value is empty, so the request
  // head is read as it arrived.
  testsupport::RawCaptureServer raw(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  // Only the address changes; the session and its identity stay those of the harness.
  h.ep.Session.KantileURL = raw.URL();
  ASSERT_TRUE(h.ep.GetLandingContext());
  const std::string head = raw.Head();
  // The line breaks on both sides prove that the header line is there and that nothing, not even a
  // space, follows its colon.
  EXPECT_NE(head.find("\r\nX-Auth-Resource-Group:\r\n"), std::string::npos) << head;
}

// One request goes to the catalog service and one to the global catalog, as both must carry the
// header when the session is traced.
TEST(Pipeline, PragmaWhenTheSessionIsTraced) {
  Harness h;
  h.ep.Session.Tracing = true;
  h.service.On("GET /ui/v1/landing/context", {200, R"({"can_create":true})"});
  h.service.On("GET /px/api/v1/obj-1", {200, R"({"id":"obj-1"})"});
  ASSERT_TRUE(h.ep.GetLandingContext());
  ASSERT_TRUE(h.ep.GetPXObject("obj-1"));
  for (const auto& seen : h.service.Requests()) {
    std::string pragma = seen.Header("Pragma");
    // The start and the end of the list are fixed here; the values between them are left open.
    EXPECT_TRUE(pragma.starts_with("akamai-x-cache-on, ")) << seen.target;
    EXPECT_TRUE(pragma.ends_with("akamai-x-get-request-id, akamai-x-feo-trace")) << seen.target;
  }
}

// Every error form of one exchange, through an operation without a lookup.
TEST(Pipeline, ErrorForms) {
  struct Case {
    const char* name;
    Canned answer;
    std::string want;
  };
  // A body that parses as JSON stays out of the message, while any other body is appended after
  // "message: ", even when it is empty or a cut-off JSON text. The 203 case has no prefix, because
  // the exchange itself succeeded and the operation then refused the status.
  const std::vector<Case> cases = {
      {"json 404", {404, R"({"message":"missing"})"},
       "Error response from server: Error response from server. Status code: 404"},
      {"text 404", {404, "not found", "text/plain"},
       "Error response from server: Error response from server. Status code: 404; message: not found"},
      {"empty 500", {500, ""},
       "Error response from server: Error response from server. Status code: 500; message: "},
      {"truncated json 502", {502, R"({"message":"cut)"},
       "Error response from server: Error response from server. Status code: 502; message: {\"message\":\"cut"},
      {"empty 200 with a record", {200, ""}, "Error response from server: empty response body"},
      {"other 2xx", {203, R"({"id":"x"})"}, "Error response from server. Status code: 203"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service.On("GET /api/v1-beta/versions/loc.1", c.answer);
    auto r = h.ep.GetVersion("loc.1");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.want) << c.name;
  }
}

TEST(Pipeline, BadBodiesGiveClearErrors) {
  struct Case {
    const char* name;
    std::string body;
    // A part that the message has to contain. For wrong types it is the member's name, so that the
    // user learns where the answer is unreadable.
    std::string wantPart;
  };
  // The last body opens 100,000 arrays inside one another. It must end in an ordinary error, so
  // the reader has to limit its depth rather than recurse until the stack is used up.
  const std::vector<Case> cases = {
      {"not json", "<html>oops</html>", "Error response from server: "},
      {"truncated", R"({"id":"v1","label":"ab)", "Error response from server: "},
      {"wrong type", R"({"id":"v1","label":42})", "label"},
      {"wrong nested type", R"({"id":"v1","kinds":[{"versions":"none"}]})", "versions"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "Error response from server: "},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service.On("GET /api/v1-beta/versions/v1", {200, c.body});
    auto r = h.ep.GetVersion("v1");
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.wantPart), std::string::npos) << c.name << ": " << r.error().message;
  }
}

TEST(Pipeline, TrailingDataAfterTheAnswerIsIgnored) {
  Harness h;
  // Reading ends with the first complete value, so the text after the closing brace does not spoil
  // the record.
  h.service.On("GET /api/v1-beta/versions/v1", {200, R"({"id":"o1","label":"Web"} trailing)"});
  auto r = h.ep.GetVersion("v1");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->Label, "Web");
}

TEST(Pipeline, NoContentWithoutTargetSucceedsAndLeavesTheStatusToTheCaller) {
  Harness h;
  h.service.On("DELETE /api/v1-beta/versions/v1", {204, ""});
  // With an empty target there is nothing to decode, so the missing body is no error here, unlike
  // the empty 200 in ErrorForms that should have held a record.
  auto resp = h.ep.makeRequest("DELETE", "/api/v1-beta/versions/v1", {}, ResultTarget());
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(resp->StatusCode, 204);
  // The operation expects 200 and says so.
  auto st = h.ep.DeleteVersion("v1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Error response from server. Status code: 204");
}

TEST(Pipeline, NotLoggedInSendsNothing) {
  Harness h;
  // An empty token counts as not logged in. Both kinds of request are tried, since each has to
  // stop before anything is sent.
  h.ep.AccessToken = "";
  auto r = h.ep.ListCatalogs();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("You are not logged in"), std::string::npos);
  auto px = h.ep.GetPXObject("x");
  ASSERT_FALSE(px);
  EXPECT_TRUE(h.service.Requests().empty());
}

TEST(Pipeline, ExpiredTokenIsRefreshedOnceWithOnePause) {
  Harness h;
  ScopedTrace trace;
  // Expired ten seconds ago, while its successor is valid for an hour, so one refresh is enough to
  // go on.
  h.tokens.token = MakeToken({{"exp", NowSeconds() - 10}});
  h.tokens.nextToken = MakeToken({{"exp", NowSeconds() + 3600}});
  h.service.On("GET /api/v1-beta/catalogs", {200, R"({"resources":[]})"});
  auto r = h.ep.ListCatalogs();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(h.tokens.refreshes, 1);
  ASSERT_EQ(h.pauses.size(), 1u);
  EXPECT_EQ(h.pauses[0], std::chrono::milliseconds(1000));
  // The endpoint keeps the new token, so that later requests start from it instead of the expired
  // one.
  EXPECT_EQ(h.ep.AccessToken, h.tokens.nextToken);
  EXPECT_EQ(h.service.Last().Header("Authorization"), h.tokens.nextToken);
  // Renewing the access token leaves the refresh token header as it was.
  EXPECT_EQ(h.service.Last().Header("X-Auth-Refresh-Token"), "refresh-1");
  EXPECT_EQ(trace.recorder->Count("Validating IAM token locally"), 2);
  EXPECT_EQ(trace.recorder->Count("Updated IAM token successfully."), 1);
}

// With a valid token, a global catalog request checks it a single time, in contrast to the two
// checks counted in the refresh test above.
TEST(Pipeline, PandexRequestsValidateOnce) {
  Harness h;
  ScopedTrace trace;
  h.service.On("GET /px/api/v1/obj-1", {200, R"({"id":"obj-1"})"});
  ASSERT_TRUE(h.ep.GetPXObject("obj-1"));
  EXPECT_EQ(trace.recorder->Count("Validating IAM token locally"), 1);
}

TEST(Pipeline, FailedRefreshStopsTheRequestWithTheFixedText) {
  Harness h;
  h.tokens.token = MakeToken({{"exp", NowSeconds() - 10}});
  // This cause must not reach the user: the expected message is the fixed advice to log in again.
  h.tokens.refreshError = "IAM endpoint is not set";
  auto r = h.ep.GetLandingContext();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "error response from server: Login token is expired. Please update tokens using 'zoltcloud login' "
            "and try again");
  // The pause belongs to a successful refresh, so a failed one returns without waiting and without
  // sending the request.
  EXPECT_TRUE(h.pauses.empty());
  EXPECT_TRUE(h.service.Requests().empty());
}

TEST(Pipeline, UndecodableTokensGoAheadWithoutRefresh) {
  // The second and third tokens hold an expiry long past. If they were decoded, a refresh would
  // follow; the count of 0 shows that an unreadable token is left for the service to judge.
  const std::vector<std::string> tokens = {
      "Bearer onlyone.part",                                       // cannot parse token
      "Bearer !!!." + Base64URL(R"({"exp":1})") + ".sig",         // token malformed
      MakeToken({{"exp", 1}}, "BEARER"),                           // type word kept: malformed
  };
  for (const auto& token : tokens) {
    Harness h;
    h.tokens.token = token;
    // Set in the token source and in the endpoint, so that both hold the same text whichever one
    // the pipeline reads.
    h.ep.AccessToken = token;
    h.service.On("GET /ui/v1/landing/context", {200, "{}"});
    ASSERT_TRUE(h.ep.GetLandingContext()) << token;
    EXPECT_EQ(h.tokens.refreshes, 0) << token;
    EXPECT_EQ(h.service.Last().Header("Authorization"), token);
  }
}

TEST(Pipeline, OneConnectionPoolPerRecordAndOptionsOnceWhenMade) {
  Harness h;
  int applied = 0;
  // The option runs while the endpoint is being made, before any request. It counts through a
  // reference, so the counter has to outlive the endpoint.
  auto ep = h.Endpoint({[&applied](kt::api::Endpoint&) { ++applied; }});
  EXPECT_EQ(applied, 1);
  h.service.On("GET /ui/v1/landing/context", {200, "{}"});
  ASSERT_TRUE(ep.GetLandingContext());
  auto first = ep.restClient;
  ASSERT_TRUE(ep.GetLandingContext());
  EXPECT_EQ(applied, 1);
  // The second request must reuse the client made for the first; a new one would bring a new
  // connection pool.
  EXPECT_EQ(ep.restClient, first);
  auto seen = h.service.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);  // the same kept-alive connection
}

TEST(Pipeline, OptionCanReplaceTheCancellationContext) {
  Harness h;
  auto cancelled = kt::api::CancelContext::WithCancel();
  // Cancelled before the endpoint exists, so the request must fail at once and the service must
  // see nothing.
  cancelled->Cancel();
  auto ep = h.Endpoint({[cancelled](kt::api::Endpoint& e) { e.Context = cancelled; }});
  auto r = ep.GetLandingContext();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "error response from server: context canceled");
  EXPECT_TRUE(h.service.Requests().empty());
}

TEST(Pipeline, SilentServerTimesOutAfterTheConfiguredSeconds) {
  Harness h;
  testsupport::SilentServer silent;
  // Short enough for a test, and the whole number reappears in the expected message as "within
  // 2s".
  h.ep.Session.Timeout = std::chrono::seconds(2);
  h.ep.Session.KantileURL = silent.URL();
  const auto start = std::chrono::steady_clock::now();
  auto r = h.ep.GetLandingContext();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("within 2s"), std::string::npos) << r.error().message;
  // The lower bound leaves 100 ms for timer tolerance and proves that the call did wait; the upper
  // one leaves room for a slow machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  EXPECT_LT(elapsed, std::chrono::seconds(6));
}

// A deadline of the cancellation context bounds the whole exchange as a limit
// of that request: the shared transport keeps no limit of its own after it.
TEST(Pipeline, DeadlineOfTheContextBoundsTheExchange) {
  Harness h;
  testsupport::SilentServer silent;
  // Taken before the endpoint is made because the deadline is a fixed point in time: setup counts
  // against the 1200 ms, and the elapsed time is measured from the same moment.
  const auto start = std::chrono::steady_clock::now();
  auto ep = h.Endpoint({[start](kt::api::Endpoint& e) {
    e.Context = kt::api::CancelContext::WithDeadline(start + std::chrono::milliseconds(1200));
  }});
  ep.Session.KantileURL = silent.URL();
  auto r = ep.GetLandingContext();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("did not complete within"), std::string::npos) << r.error().message;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  ASSERT_TRUE(ep.restClient && ep.restClient->HTTP);
  // Zero stands for no limit. If the deadline were stored in the shared transport, later requests
  // through it would inherit a limit that was meant for this one.
  EXPECT_EQ(ep.restClient->HTTP->Options().Limits.Total, std::chrono::milliseconds(0));
}

TEST(Pipeline, TraceDumpsAreSanitisedAndZipBodiesHidden) {
  Harness h;
  ScopedTrace trace;
  h.service.On("GET /api/v1-beta/versions/v1", {200, R"({"id":"o1","label":"Web"})"});
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the \x04 escape.
  h.service.On("GET /download", {200, "PK\x03\x04" "binary", "application/zip"});
  ASSERT_TRUE(h.ep.GetVersion("v1"));
  ASSERT_TRUE(h.ep.makeRequest("GET", "/download", {}, ResultTarget()));
  const std::string all = trace.recorder->All();
  EXPECT_NE(all.find("Request URL GET " + h.service.URL() + "/api/v1-beta/versions/v1"), std::string::npos);
  EXPECT_NE(all.find("REQUEST:"), std::string::npos);
  EXPECT_NE(all.find("GET /api/v1-beta/versions/v1 HTTP/1.1"), std::string::npos);
  EXPECT_NE(all.find("Authorization: [PRIVATE DATA HIDDEN]"), std::string::npos);
  EXPECT_NE(all.find("X-Auth-Refresh-Token: [PRIVATE DATA HIDDEN]"), std::string::npos);
  // Skips the seven characters of "Bearer ", so the search is for the token itself and would find
  // it without its type word too.
  EXPECT_EQ(all.find(h.tokens.token.substr(7)), std::string::npos) << "the token leaked into the trace";
  EXPECT_EQ(all.find("refresh-1"), std::string::npos);
  EXPECT_NE(all.find("RESPONSE:"), std::string::npos);
  EXPECT_NE(all.find("Elapsed:"), std::string::npos);
  EXPECT_NE(all.find("\"label\":\"Web\""), std::string::npos);
  EXPECT_NE(all.find("[Binary data]"), std::string::npos);
  // The search is case-sensitive, so the placeholder "[Binary data]" does not match and only the
  // body's own text would.
  EXPECT_EQ(all.find("binary"), std::string::npos);
}

TEST(Pipeline, ErrorTraceShowsTheRawError) {
  Harness h;
  ScopedTrace trace;
  h.service.On("GET /ui/v1/landing/context", {404, R"({"message":"gone"})"});
  ASSERT_FALSE(h.ep.GetLandingContext());
  const std::string all = trace.recorder->All();
  EXPECT_NE(all.find("Raw error contents from server: {Status: 404"), std::string::npos) << all;
  // The line breaks in the search text require the body to stand on a line of its own, complete
  // and in the service's wording.
  EXPECT_NE(all.find("\nBody of the error response: {\"message\":\"gone\"}\n"), std::string::npos) << all;
}

// The service's reason for a refusal is in the trace after the raw error,
// with secrets masked and control characters escaped.
TEST(Pipeline, ErrorTraceShowsTheAnswerBody) {
  Harness h;
  ScopedTrace trace;
  h.service.On("GET /ui/v1/landing/context",
               {403, "{\"message\":\"The bearer token signature is not valid\xc2\x9b" "2J\",\"access_token\":\"s3cr3t\"}"});
  ASSERT_FALSE(h.ep.GetLandingContext());
  const std::string all = trace.recorder->All();
  EXPECT_NE(all.find("Body of the error response: {\"message\":\"The bearer token signature is not valid\\u009b2J\""),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("s3cr3t"), std::string::npos) << all;
  EXPECT_EQ(all.find("\xc2\x9b"), std::string::npos) << all;
}

// A 50 MB answer decodes correctly, and memory stays within a small multiple
// of its size.
TEST(Pipeline, FiftyMegabyteAnswer) {
  Harness h;
  std::string body = R"({"offset":0,"limit":0,"total_count":0,"resources":[)";
  const std::string label(1000, 'x');
  int count = 0;
  // Stops just past 52,428,800 bytes. At about 1,027 bytes an entry that makes some 51,000
  // catalogs.
  while (body.size() < (50u << 20)) {
    if (count > 0) body += ',';
    body += R"({"id":"c)" + std::to_string(count++) + R"(","label":")" + label + R"("})";
  }
  body += "]}";
  // A content type the server library does not compress, so that the test
  // measures the client and not the server's compression.
  h.service.On("GET /api/v1-beta/catalogs", {200, body, "application/octet-stream"});

  // VmHWM is the highest resident size the process has reached, in kB. It does not fall when
  // memory is freed, so the difference shows how far this call pushed the peak beyond anything
  // earlier.
  auto rssKB = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    long peak = 0;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
    }
    return peak;
  };
  const long before = rssKB();
  auto r = h.ep.ListCatalogs();
  // Read directly after the call, before the assertions can allocate anything.
  const long after = rssKB();
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), static_cast<std::size_t>(count));
  EXPECT_EQ(r->back().Label, label);
  // The server's copy, the received body, the parsed document and the records.
  EXPECT_LT(after - before, 10L * 50 * 1024) << "peak grew by " << (after - before) << " kB";
}

}  // namespace
}  // namespace apitest

namespace apitest {
namespace {

// Without a trace a record is decoded while its answer arrives; with one, from
// the whole body. Both give the same outcome, whatever the body.
TEST(Pipeline, AnswersDecodedWhileTheyArriveGiveWhatWholeBodiesGive) {
  std::string many = R"({"offset":0,"limit":0,"total_count":0,"resources":[)";
  for (int i = 0; i < 20000; ++i) {
    if (i > 0) many += ',';
    many += R"({"id":"c)";
    many += std::to_string(i);
    many += R"("})";
  }
  many += "]}";
  // Covers a long list, empty and blank bodies, a list cut off after a comma, trailing text, a
  // wrong type, no JSON at all and white space in awkward places.
  const std::vector<std::string> bodies = {
      many,
      "",
      " \r\n\t ",
      R"({"resources":[{"id":"a"},)",
      R"({"resources":[{"id":"a"}]} trailing)",
      R"({"resources":[{"id":5}]})",
      "<html>oops</html>",
      // White space inside strings is kept, around tokens it may be long.
      "{\"resources\" :  [ {\"id\":\"a  \\\"  b\"} ,\n\n\t {\"id\":\"c \\\\\"}" + std::string(300000, ' ') +
          ", {\"id\":\"  \\\\\\\"d\\\\\"}]   }   ",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body.substr(0, 40));
    // Runs one body in a fresh harness and sums up the outcome as text, error or ids, so that the
    // two ways of decoding can be compared with a single check.
    auto outcome = [&](bool traced) {
      Harness h;
      std::optional<ScopedTrace> trace;
      if (traced) trace.emplace();
      h.service.On("GET /api/v1-beta/catalogs", {200, body});
      auto r = h.ep.ListCatalogs();
      if (!r) return "error: " + r.error().message;
      std::string ids;
      for (const auto& c : *r) ids += "[" + c.ID + "]";
      // Beyond three catalogs only the count and the last id are kept, which keeps a failure
      // message readable.
      return "catalogs: " + std::to_string(r->size()) + " " + (r->size() > 3 ? "last " + r->back().ID : ids);
    };
    const std::string streamed = outcome(false);
    EXPECT_EQ(streamed, outcome(true));
    if (body == many) {
      EXPECT_EQ(streamed, "catalogs: 20000 last c19999");
    }
    // The long list is itself just over 300,000 bytes, so size alone does not single out the white
    // space body.
    if (body.size() > 300000 && body != many) {
      // In the second id an escaped backslash stands before the closing quote, so that quote must
      // end the string; in the first the escaped quote must not. The double spaces inside the ids
      // have to survive.
      EXPECT_EQ(streamed, R"(catalogs: 3 [a  "  b][c \][  \"d\])");
    }
  }
}

}  // namespace
}  // namespace apitest
