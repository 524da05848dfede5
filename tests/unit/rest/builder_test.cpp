// Request building without a network: URL, query and form encoding, multipart
// bodies, JSON bodies and headers.
#include <gtest/gtest.h>

#include <sstream>

#include "sdk/rest/client.h"

namespace {

using sdk::rest::Request;

// The first letter and each letter after a hyphen become upper case, the others lower case: in
// "x-b3-traceid" the b after the hyphen is raised and the digit stays, giving "X-B3-Traceid". An
// empty name gives an empty name.
TEST(CanonicalHeaderKey, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"x-auth-resource-group", "X-Auth-Resource-Group"},
      {"CONTENT-TYPE", "Content-Type"},
      {"accept", "Accept"},
      {"x-b3-traceid", "X-B3-Traceid"},
      {"", ""},
      {"bad key", "bad key"},  // not a token: left alone
  };
  for (auto [in, want] : cases) EXPECT_EQ(sdk::rest::CanonicalHeaderKey(in), want) << in;
}

// Add appends a value and Set replaces what is there. Both work on the canonical key, so two
// spellings of a name meet in one entry instead of leaving duplicates in the map.
TEST(RequestBuild, AddAndSetUseCanonicalKeys) {
  auto built = Request("http://h/x")
                   .Add("x-auth-resource-group", "a")
                   .Add("X-AUTH-RESOURCE-GROUP", "b")
                   .Set("accept", "one")
                   .Set("Accept", "two")
                   .Build();
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->Headers.at("X-Auth-Resource-Group"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(built->Headers.at("Accept"), (std::vector<std::string>{"two"}));
  // Nothing above chose a method or a body, so these are the builder's defaults.
  EXPECT_EQ(built->Method, "GET");
  EXPECT_TRUE(built->Body.empty());
}

TEST(RequestBuild, QueryIsMergedSortedAndEscaped) {
  // One row: the URL given to Request, the Query calls to make in order, and the URL expected
  // after Build. A vector of pairs is used because repeated keys and their order matter.
  struct Case {
    std::string raw;
    std::vector<std::pair<std::string, std::string>> added;
    std::string want;
  };
  const Case cases[] = {
      // Added parameters: keys sorted, values of a key in insertion order.
      {"http://h/p", {{"b", "2"}, {"a", "1"}, {"a", "0"}}, "http://h/p?a=1&a=0&b=2"},
      // Existing query values come first under their key; the whole query is re-encoded.
      {"http://h/p?z=9&a=x%20y", {{"a", "new"}}, "http://h/p?a=x+y&a=new&z=9"},
      // Escaping: unreserved bytes stay, blank -> '+', others %XX upper case.
      {"http://h/p", {{"q", "a b&c=d/é~-_."}}, "http://h/p?q=a+b%26c%3Dd%2F%C3%A9~-_."},
      {"http://h/p", {{"k y", "+"}}, "http://h/p?k+y=%2B"},
      // A fragment stays after the query.
      {"http://h/p#frag", {{"a", "1"}}, "http://h/p?a=1#frag"},
      // Upper-case bytes sort before lower-case ones.
      {"http://h/p", {{"b", "1"}, {"B", "2"}}, "http://h/p?B=2&b=1"},
  };
  for (const auto& c : cases) {
    Request r(c.raw);
    // In the second row the existing values decode to z=[9] and a=["x y"], and "new" is appended
    // to a. Writing the keys out sorted gives a=x+y&a=new&z=9, so the blank written as %20 comes
    // back as a plus sign.
    for (const auto& [k, v] : c.added) r.Query(k, v);
    auto built = r.Build();
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(built->URL, c.want) << c.raw;
  }
}

TEST(RequestBuild, RawQueryWithoutAddedParametersIsSentUnchanged) {
  // Re-encoding would alter this query in three ways: a would move before b, %7e would become ~
  // and the raw blank would become a plus sign. Equality therefore shows that it was passed
  // through as given.
  const std::string raw = "http://h/p?b=2&a=%7e&x=a b";
  auto built = Request(raw).Build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->URL, raw);
}

TEST(RequestBuild, UnparsableURLWithAddedQueryFails) {
  // Adding a parameter means the URL has to be taken apart, and that is where the control byte is
  // refused. The chained calls carry no result of their own, so the failure comes out of Build.
  auto built = Request("http://h/p\x01").Query("a", "1").Build();
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().message.find("invalid control character in URL"), std::string::npos)
      << built.error().message;
}

TEST(RequestBuild, FormFieldsAreURLEncodedSortedByKey) {
  auto built = sdk::rest::PostRequest("http://h/f").Field("b", "2").Field("a", "1").Field("a", "0").Build();
  ASSERT_TRUE(built);
  // Sorting by key does not reorder the values of one key: a was added as 1 and then 0, and stays
  // that way.
  EXPECT_EQ(built->Body, "a=1&a=0&b=2");
  // Get finds the header although the spelling here is all lower case.
  EXPECT_EQ(built->Get("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(built->Method, "POST");
}

struct Rec {
  std::string name;
  int n = 0;
};
// The JSON library finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as Rec.
void to_json(nlohmann::json& j, const Rec& r) { j = {{"name", r.name}, {"n", r.n}}; }

TEST(RequestBuild, BodyKinds) {
  // A record goes out as compact JSON; text and bytes as they are.
  auto rec = Request("http://h").Body(Rec{"x y", 3}).Build();
  ASSERT_TRUE(rec);
  // The library's default object type keeps its keys sorted, so n comes before name although
  // to_json lists name first.
  EXPECT_EQ(rec->Body, R"({"n":3,"name":"x y"})");
  EXPECT_FALSE(rec->Has("Content-Type"));  // the client adds it later

  auto text = Request("http://h").Body("not json {").Build();
  ASSERT_TRUE(text);
  // Text is neither parsed nor quoted, so it need not be valid JSON.
  EXPECT_EQ(text->Body, "not json {");

  auto bytes = Request("http://h").Body(sdk::rest::Bytes{0, 1, 255}).Build();
  ASSERT_TRUE(bytes);
  // The explicit length is needed because the first byte is zero; without it the expected string
  // would end there and be empty.
  EXPECT_EQ(bytes->Body, std::string("\0\1\xff", 3));

  auto stream = Request("http://h").Body(std::make_shared<std::istringstream>("streamed")).Build();
  ASSERT_TRUE(stream);
  // Build has read the stream to its end, so the built request holds the content itself.
  EXPECT_EQ(stream->Body, "streamed");
}

TEST(RequestBuild, BodyThatIsNotValidJSONFails) {
  // The JSON value accepts these bytes; it is writing it out as text that fails. Build has to turn
  // that into an error result with its own prefix.
  nlohmann::json j = {{"s", std::string("\xff\xfe")}};  // not UTF-8
  auto built = Request("http://h").Body(j).Build();
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().message.starts_with("Invalid JSON request: ")) << built.error().message;
}

TEST(RequestBuild, MultipartQuotesNamesAndKeepsOrder) {
  auto built = sdk::rest::PostRequest("http://h/upload")
                   .File("file", "we\"ird\\name.tgz", std::make_shared<std::istringstream>("DATA1"))
                   .File("file", "second.json", std::make_shared<std::istringstream>("{}"),
                         "application/json")
                   .Field("note", "hello")
                   .Build();
  ASSERT_TRUE(built) << built.error().message;
  // The boundary differs from build to build, so it is read back from the header before the
  // expected body can be put together.
  const std::string ct = built->Get("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(ct.starts_with(prefix)) << ct;
  const std::string b = ct.substr(prefix.size());
  ASSERT_FALSE(b.empty());

  // Each part opens with "--" and the boundary, and the last delimiter has a further "--". Quotes
  // and backslashes in a file name get a backslash in front. A file without a given type is sent
  // as application/octet-stream, while a plain field has no Content-Type line.
  const std::string want =
      "--" + b + "\r\n" +
      "Content-Disposition: form-data; name=\"file\"; filename=\"we\\\"ird\\\\name.tgz\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n"
      "DATA1\r\n--" + b + "\r\n" +
      "Content-Disposition: form-data; name=\"file\"; filename=\"second.json\"\r\n"
      "Content-Type: application/json\r\n\r\n"
      "{}\r\n--" + b + "\r\n" +
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "hello\r\n--" + b + "--\r\n";
  EXPECT_EQ(built->Body, want);

  // A fresh boundary per build.
  auto again = sdk::rest::PostRequest("http://h").File("f", "n", nullptr).Build();
  // A null stream is accepted as file content, and the build still succeeds.
  ASSERT_TRUE(again);
  EXPECT_NE(again->Get("Content-Type"), ct);
}

TEST(RequestDump, RequestLineHostAndHeaders) {
  sdk::rest::HTTPRequest req{"POST", "https://user:pw@api.example.com:8443/v1/x?a=1#f",
                             {{"Accept", {"application/json"}}, {"X-Two", {"1", "2"}}}, "body"};
  // User name, password and fragment are left out, while the explicit port stays in Host. A header
  // with two values gets one line for each, and the dump ends at the blank line without the body.
  EXPECT_EQ(sdk::rest::DumpRequest(req),
            "POST /v1/x?a=1 HTTP/1.1\r\n"
            "Host: api.example.com:8443\r\n"
            "Accept: application/json\r\n"
            "X-Two: 1\r\nX-Two: 2\r\n\r\n");
}

}  // namespace
