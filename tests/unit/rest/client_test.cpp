// The client against a real local HTTP server: headers on the wire, status and
// body handling, decoding, connection reuse and time limits.
#include <gtest/gtest.h>

#include <chrono>

#include "sdk/rest/client.h"
#include "test_server.h"

namespace {

using namespace std::chrono_literals;
using sdk::rest::Client;
using sdk::rest::Request;
using sdk::rest::Target;
using testsupport::TestServer;

// The record that answers are decoded into. Both members must be present in the JSON, as at() in
// from_json throws for a missing key.
struct Item {
  std::string id;
  int count = 0;
};
// nlohmann::json finds this function by argument-dependent lookup, so it has to stay in the
// namespace of Item. The id is stored before count is read, so a failure at count leaves an Item
// that is partly filled.
void from_json(const nlohmann::json& j, Item& i) {
  j.at("id").get_to(i.id);
  j.at("count").get_to(i.count);
}

// Gives every test its own server and client. The list of seen requests therefore starts empty and
// no connection is open yet, which the tests that count requests or compare ports depend on.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TestServer::HTTP();
    auto& s = server_->Raw();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      // The text after the closing brace is there on purpose: a decoder that insists on a single
      // JSON value would fail on it, while a stream target must show it.
      res.set_content(R"({"id":"a1","count":2} trailing)", "application/json");
    });
    s.Post("/echo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"id":"e","count":1})", "application/json");
    });
    s.Get("/notfound", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not found", "text/plain");
    });
    s.Get("/badrequest", [](const httplib::Request&, httplib::Response& res) {
      res.status = 400;
      res.set_content(R"({"message":"bad"})", "application/json");
    });
    s.Get("/empty500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    s.Get("/empty200", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    s.Get("/nocontent", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/wrongshape", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"id":5})", "application/json");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // At 100000 bytes the body is far above the limit of 1000 that BodySizeGuard sets.
      res.set_content(std::string(100000, 'x'), "text/plain");
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/ok");
    });
    server_->Start();
    client_ = std::make_shared<Client>(sdk::rest::NewTransport(5s));
  }

  // Joins the two parts without adding a separator, so path has to begin with a slash.
  std::string URL(const std::string& path) const { return server_->URL() + path; }

  std::unique_ptr<TestServer> server_;
  std::shared_ptr<Client> client_;
};

TEST_F(ClientTest, JSONDefaultsForAcceptAndContentType) {
  // A JSON body without explicit headers, and a GET without any body.
  ASSERT_TRUE(client_->Do(sdk::rest::PostRequest(URL("/echo")).Body(nlohmann::json{{"k", 1}})));
  auto post = server_->Last();
  EXPECT_EQ(post.Header("Accept"), "application/json");
  EXPECT_EQ(post.Header("Content-Type"), "application/json");
  EXPECT_EQ(post.body, R"({"k":1})");

  ASSERT_TRUE(client_->Do(sdk::rest::GetRequest(URL("/ok"))));
  auto get = server_->Last();
  EXPECT_EQ(get.method, "GET");
  // The JSON content type is sent even with a GET that has no body.
  EXPECT_EQ(get.Header("Content-Type"), "application/json");
  EXPECT_EQ(get.Header("Accept"), "application/json");

  // A caller's own values win.
  ASSERT_TRUE(client_->Do(Request(URL("/ok")).Set("Accept", "text/plain").Set("content-type", "x/y")));
  EXPECT_EQ(server_->Last().Header("Accept"), "text/plain");
  // The header was set as "content-type", so a caller's value replaces the default whatever the
  // case of its name.
  EXPECT_EQ(server_->Last().Header("Content-Type"), "x/y");
}

// Default headers are matched without regard to case and give way key by key: "mine" suppresses
// "default-group" although the two names are spelled differently. X-Tenant isn't set by the
// request, so both its values go out, each as a header of its own.
TEST_F(ClientTest, DefaultHeadersOnlyFillMissingKeys) {
  client_->DefaultHeader["X-Tenant"] = {"t1", "t2"};
  client_->DefaultHeader["x-auth-resource-group"] = {"default-group"};
  ASSERT_TRUE(client_->Do(Request(URL("/ok")).Set("X-Auth-Resource-Group", "mine")));
  auto seen = server_->Last();
  EXPECT_EQ(seen.headers.count("X-Auth-Resource-Group"), 1u);
  EXPECT_EQ(seen.Header("X-Auth-Resource-Group"), "mine");
  EXPECT_EQ(seen.headers.count("X-Tenant"), 2u);
}

// Looks at the bytes of the request head instead of parsed headers, so the spelling of names and a
// header with an empty value can be checked. The name set in lower case goes out as
// X-Auth-Resource-Group, and it must not disappear for lack of a value.
TEST(ClientWire, HeadersAsSentIncludingEmptyValues) {
  testsupport::RawCaptureServer raw;
  Client c(sdk::rest::NewTransport(5s));
  auto resp = c.Do(Request(raw.URL() + "/p?x=1").Set("x-auth-resource-group", "").Set("X-One", "v"));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(resp->StatusCode, 204);
  const std::string head = raw.Head();
  EXPECT_TRUE(head.starts_with("GET /p?x=1 HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nX-Auth-Resource-Group:"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-One: v\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAccept: application/json\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
}

TEST_F(ClientTest, QueryAndFormOnTheWire) {
  // Parameters are sorted by name, so "a" comes before "q" although it was added later. The space
  // turns into "+" and the slash into %2F.
  ASSERT_TRUE(client_->Do(Request(URL("/ok")).Query("q", "a b").Query("a", "1/2")));
  EXPECT_EQ(server_->Last().target, "/ok?a=1%2F2&q=a+b");

  // Adding a field again keeps both values, unlike SetTokenParam of the token requests. Keys are
  // sorted, but the values of one key stay in the order they were added: 1 before 0.
  ASSERT_TRUE(client_->Do(sdk::rest::PostRequest(URL("/echo")).Field("b", "2").Field("a", "1").Field("a", "0")));
  EXPECT_EQ(server_->Last().body, "a=1&a=0&b=2");
  EXPECT_EQ(server_->Last().Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ClientTest, SuccessfulAnswerDecodesIntoRecordIgnoringTrailingData) {
  Item item;
  // Decoding stops after the first complete JSON value, so " trailing)" does no harm here.
  auto resp = client_->Do(Request(URL("/ok")), Target::Record(&item));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(item.id, "a1");
  EXPECT_EQ(item.count, 2);
  EXPECT_EQ(resp->Get("content-type"), "application/json");
  EXPECT_TRUE(resp->RawHeader.starts_with("HTTP/1.1 200")) << resp->RawHeader;
  // The dump of a response whose body went into a target consists of the header text alone.
  EXPECT_EQ(sdk::rest::DumpResponse(*resp), resp->RawHeader);

  nlohmann::json j;
  ASSERT_TRUE(client_->Do(Request(URL("/ok")), Target::JSON(&j)));
  EXPECT_EQ(j["count"], 2);

  // A stream target takes the body as it came, including the text the JSON targets pass over.
  std::ostringstream raw;
  ASSERT_TRUE(client_->Do(Request(URL("/ok")), Target::Stream(&raw)));
  EXPECT_EQ(raw.str(), R"({"id":"a1","count":2} trailing)");
}

TEST_F(ClientTest, RedirectIsFollowed) {
  Item item;
  // The status and the record are those of the final answer; the caller doesn't get to see the
  // redirect itself.
  auto resp = client_->Do(Request(URL("/redirect")), Target::Record(&item));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(item.id, "a1");
}

TEST_F(ClientTest, UnsuccessfulStatuses) {
  // Plain-text error body: ErrorResponse with the raw body.
  auto nf = client_->Do(Request(URL("/notfound")));
  ASSERT_FALSE(nf);
  EXPECT_EQ(nf.error().message, "Error response from server. Status code: 404; message: not found");
  // The typed view is null for other kinds of error, so it is asserted before its fields are read.
  const auto* er = sdk::rest::AsErrorResponse(nf.error());
  ASSERT_NE(er, nullptr);
  EXPECT_EQ(er->StatusCode, 404);
  EXPECT_EQ(er->Message, "not found");
  EXPECT_EQ(nf.error().status, 404);

  // JSON error body with an error target: no error, the caller sees 400.
  nlohmann::json errBody;
  // The second argument is the target for a successful answer, left empty here, and the third the
  // one for an error body. Once the error body has been decoded the result counts as a success, so
  // a caller that passes an error target must look at StatusCode itself.
  auto bad = client_->Do(Request(URL("/badrequest")), {}, Target::JSON(&errBody));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->StatusCode, 400);
  EXPECT_EQ(errBody["message"], "bad");

  // The same answer without an error target is an ErrorResponse.
  auto badNoTarget = client_->Do(Request(URL("/badrequest")));
  ASSERT_FALSE(badNoTarget);
  ASSERT_NE(sdk::rest::AsErrorResponse(badNoTarget.error()), nullptr);
  EXPECT_EQ(sdk::rest::AsErrorResponse(badNoTarget.error())->Message, R"({"message":"bad"})");

  // Plain text with an error target still gives the ErrorResponse.
  auto nf2 = client_->Do(Request(URL("/notfound")), {}, Target::JSON(&errBody));
  // "not found" can't be decoded as JSON, but the caller gets the 404 and not a parse error that
  // would hide it.
  ASSERT_FALSE(nf2);
  EXPECT_EQ(nf2.error().status, 404);

  // Empty body: ErrorResponse with an empty message.
  auto e500 = client_->Do(Request(URL("/empty500")), {}, Target::JSON(&errBody));
  ASSERT_FALSE(e500);
  EXPECT_EQ(e500.error().message, "Error response from server. Status code: 500; message: ");
}

TEST_F(ClientTest, EmptySuccessfulBody) {
  Item item;
  // An empty body is an error only if the caller asked for something to be decoded: the same
  // answer without a target, further down, succeeds.
  auto withTarget = client_->Do(Request(URL("/empty200")), Target::Record(&item));
  ASSERT_FALSE(withTarget);
  EXPECT_TRUE(sdk::rest::IsEmptyResponseBody(withTarget.error()));
  EXPECT_EQ(withTarget.error().message, "empty response body");

  EXPECT_TRUE(client_->Do(Request(URL("/empty200"))));
  auto noContent = client_->Do(Request(URL("/nocontent")));
  ASSERT_TRUE(noContent);
  EXPECT_EQ(noContent->StatusCode, 204);
}

TEST_F(ClientTest, DecodingFailureIsAnError) {
  Item item;
  // The body is valid JSON, but its id is a number where Item wants a string. The exception from
  // from_json comes back as an error result, and not as the one for an empty body.
  auto resp = client_->Do(Request(URL("/wrongshape")), Target::Record(&item));
  ASSERT_FALSE(resp);
  EXPECT_FALSE(resp.error().message.empty());
  EXPECT_FALSE(sdk::rest::IsEmptyResponseBody(resp.error()));

  auto notJSON = client_->Do(Request(URL("/notfound")).Method("GET"), Target::Record(&item));
  ASSERT_FALSE(notJSON);  // 404: the status comes first
}

// The remote port the server sees belongs to the client's end of the connection, so equal ports
// mean the same connection. The first two requests go one after the other and must share it; the
// second client has a transport of its own and must not.
TEST_F(ClientTest, OneConnectionPerClientIsReused) {
  ASSERT_TRUE(client_->Do(Request(URL("/ok"))));
  ASSERT_TRUE(client_->Do(Request(URL("/ok"))));
  Client other(sdk::rest::NewTransport(5s));
  ASSERT_TRUE(other.Do(Request(URL("/ok"))));
  auto seen = server_->Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort) << "second request opened a new connection";
  EXPECT_NE(seen[0].remotePort, seen[2].remotePort) << "two clients shared a connection";
}

TEST_F(ClientTest, BodySizeGuard) {
  sdk::rest::TransportOptions opts;
  // The limit belongs to the transport, hence a client of its own here; the fixture's client keeps
  // the default options.
  opts.MaxBodyBytes = 1000;
  Client small(std::make_shared<sdk::rest::HTTPClient>(opts));
  auto resp = small.Do(Request(URL("/big")));
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().message.find("larger than 1000 bytes"), std::string::npos) << resp.error().message;
  // The client is still usable afterwards.
  EXPECT_TRUE(small.Do(Request(URL("/ok"))));
}

TEST(ClientTransport, ConnectionRefusedIsATransportError) {
  std::string url;
  {
    // The server lives only in this block. It is started to obtain a port that was really in use,
    // and its address is copied out before the destructor stops it.
    auto s = TestServer::HTTP();
    s->Start();
    url = s->URL();
  }  // stopped: nothing listens on the port any more
  Client c(sdk::rest::NewTransport(2s));
  auto resp = c.Do(Request(url + "/x"));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTransportErrorKind))) << resp.error().message;
  // The message names the host, so a failure can be traced to the server that was called.
  EXPECT_NE(resp.error().message.find("127.0.0.1"), std::string::npos) << resp.error().message;
}

TEST(ClientTransport, ServerThatNeverAnswersTimesOut) {
  testsupport::SilentServer silent;
  Client c(sdk::rest::NewTransport(1s));
  const auto start = std::chrono::steady_clock::now();
  auto resp = c.Do(Request(silent.URL() + "/hang"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTimeoutErrorKind))) << resp.error().message;
  EXPECT_NE(resp.error().message.find("No response header"), std::string::npos) << resp.error().message;
  // The lower bound shows that the client really waited for its limit of one second, with 100 ms
  // allowed for clock differences. The upper one leaves room for a slow machine.
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 4s);
}

TEST(ClientTransport, OverallTimeLimitOfOneRequest) {
  testsupport::SilentServer silent;
  auto http = sdk::rest::NewTransport(30s);
  Client c(http);
  const auto start = std::chrono::steady_clock::now();
  // The transport would wait 30 seconds, so ending in under 3 seconds shows that the request's own
  // limit of 800 ms took effect. The message gives it in seconds, as 0.8s.
  auto resp = c.Do(Request(silent.URL()).Timeout(800ms));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTimeoutErrorKind))) << resp.error().message;
  EXPECT_NE(resp.error().message.find("did not complete within 0.8s"), std::string::npos)
      << resp.error().message;
  EXPECT_LT(elapsed, 3s);
  // The limit belonged to that request: the transport has none of its own.
  EXPECT_EQ(http->Options().Limits.Total, 0ms);
}

TEST(ClientTransport, DefaultClientIsTheProcessWideTransport) {
  // This compares pointers: the client must hold the very same transport object, not another one
  // with equal options.
  EXPECT_EQ(sdk::rest::NewDefaultClient()->HTTP, sdk::rest::DefaultHTTPClient());
}

}  // namespace
