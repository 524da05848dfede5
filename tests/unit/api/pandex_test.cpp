// Global service catalog operations and the search query text.
#include <gtest/gtest.h>

#include "plugin/api/query.h"
#include "support.h"

namespace apitest {
namespace {

using kt::api::NewQuery;
using kt::api::SearchOption;

// Keywords come out as they are and filters as key:value, separated by single spaces in the order
// they were added. Booleans and numbers are turned into text, as in active:true and n:3.
TEST(Query, Rendering) {
  // A query without terms is an empty string, with no stray separator.
  EXPECT_EQ(NewQuery().String(), "");
  EXPECT_EQ(NewQuery().Keyword("db").Keyword("sql").Filter("kind", "helm").Filter("active", true).String(),
            "db sql kind:helm active:true");
  EXPECT_EQ(NewQuery().Filter("kind", "helm").Filter("n", 3).String(), "kind:helm n:3");
  // Outer spaces of a keyword do not reach the rendered text.
  EXPECT_EQ(NewQuery().Keyword(" padded ").String(), "padded");
}

// The answer is a plain bool, so a refusal, a server error and an unreachable server all look the
// same to the caller: no access.
TEST(IsWhitelisted, OnlyA2xxAnswerGrantsAccess) {
  const std::string probe = "GET /px/api/v1/f5b77d70-a731-11e9-9a26-9d4beaad98f9";
  for (auto [status, want] : {std::pair{200, true}, {204, true}, {403, false}, {404, false}, {500, false}}) {
    Harness h;
    // The 204 case has no body and still grants access, so the status decides and not a decoded
    // record.
    h.service.On(probe, {status, status == 204 ? "" : R"({"id":"p"})"});
    EXPECT_EQ(h.ep.IsWhitelisted(), want) << status;
  }
  Harness h;
  // Replaces the service address with a local port where no connection is expected to succeed, so
  // there is no status to judge at all.
  h.ep.Session.PandexURL = "http://127.0.0.1:1";
  EXPECT_FALSE(h.ep.IsWhitelisted());  // transport failure
}

TEST(SearchServices, OptionTextOnTheWire) {
  struct Case {
    const char* name;
    // Query, sort member and descending flag, in this order; whether the search is global is a
    // separate argument.
    SearchOption option;
    bool global;
    std::string query;  // after "/px/api/v1/?"
  };
  const std::string base = "catalog=true&include=true";
  // The parameters q and sort-by are left out when there is nothing to send. A literal plus must
  // go as %2B because servers read a bare one as a space, and é goes as its two UTF-8 bytes,
  // %C3%A9. The colon stays bare, since it joins the key and value of a filter.
  const std::vector<Case> cases = {
      {"defaults", {}, false, base + "&descending=false&global=false"},
      {"descending, global, sorted", {std::nullopt, "name", true}, true,
       base + "&descending=true&global=true&sort-by=name"},
      {"keyword with a space and a slash", {NewQuery().Keyword("big data/ml"), "", false}, false,
       base + "&descending=false&global=false&q=big%20data%2Fml"},
      {"filters keep their colon", {NewQuery().Keyword("db").Filter("kind", "helm"), "", false}, false,
       base + "&descending=false&global=false&q=db%20kind:helm"},
      {"separators typed by the user", {NewQuery().Keyword("R&D c++ a=b"), "x&y", false}, false,
       base + "&descending=false&global=false&q=R%26D%20c%2B%2B%20a%3Db&sort-by=x%26y"},
      {"non-ASCII and reserved", {NewQuery().Keyword("café?#;,"), "", false}, false,
       base + "&descending=false&global=false&q=caf%C3%A9%3F%23%3B%2C"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.service.On("GET /px/api/v1/?" + c.query, {200, R"({"resources":[{"id":"r1","name":"n1"}]})"});
    auto r = h.ep.SearchServices(c.option, c.global);
    // Compared before the result is asserted: a wrong query finds no route, and the assertion
    // would end the test without showing the target.
    EXPECT_EQ(h.service.Last().target, "/px/api/v1/?" + c.query) << c.name;
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    ASSERT_EQ(r->Resources.size(), 1u);
    EXPECT_EQ(r->Resources[0].ID, "r1");
  }
}

TEST(SearchServices, ServerDecodesTheUsersTextUnchanged) {
  Harness h;
  auto r = h.ep.SearchServices({NewQuery().Keyword("R&D c++ a=b 50%"), "", false}, false);
  (void)r;
  // The server library decodes the query string the usual way.
  std::string target = h.service.Last().target;
  // With an empty sort member q is the last parameter, so all that follows the three characters
  // "&q=" is its value.
  std::string q = target.substr(target.find("&q=") + 3);
  // The second argument also turns plus signs into spaces, so "c++" survives only if it was sent
  // as c%2B%2B, and "50%" only if its percent sign was escaped.
  auto decoded = httplib::detail::decode_url(q, true);
  EXPECT_EQ(decoded, "R&D c++ a=b 50%");
}

// The text is tried as an id first; if that gives no object, a name search follows.
TEST(SearchForPXObject, IdThenExactProgrammaticName) {
  {
    Harness h;
    h.service.On("GET /px/api/v1/obj-1", {200, R"({"id":"obj-1","name":"redis"})"});
    auto r = h.ep.SearchForPXObject("obj-1");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "obj-1");
    // A hit by id must end the lookup without a search request.
    EXPECT_EQ(h.service.Requests().size(), 1u);
  }
  {
    Harness h;
    // No route exists for the id "redis", so the search decides. "Redis" comes first in the list
    // but differs in case, which leaves "b".
    h.service.On("GET /px/api/v1/?q=name:redis",
                 {200, R"({"resources":[{"id":"a","name":"Redis"},{"id":"b","name":"redis"}]})"});
    auto r = h.ep.SearchForPXObject("redis");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "b");
  }
  {
    Harness h;
    // The service may return near matches. An entry called "redis" does not satisfy "Redis Cache",
    // so the result is an error and not the nearest hit.
    h.service.On("GET /px/api/v1/?q=name:Redis%20Cache", {200, R"({"resources":[{"id":"a","name":"redis"}]})"});
    auto r = h.ep.SearchForPXObject("Redis Cache");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Could not find offering Redis Cache. There is only support at the moment for ID's and programmatic "
              "name");
  }
  {
    Harness h;
    // A failed search is reported as such and not as "Could not find offering", while the failed
    // id request before it leaves no mark on the message.
    h.service.On("GET /px/api/v1/?q=name:x", {500, "down", "text/plain"});
    auto r = h.ep.SearchForPXObject("x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Error response from server: Error response from server. Status code: 500; message: down");
  }
}

// The result has two layers: the call can fail, and a successful call can still carry no tree.
TEST(GetCategories, TreeFromMetadataOrNothing) {
  const std::string path = "GET /px/api/v1/catalog_features_categories?complete=true&depth=%25s";
  {
    Harness h;
    h.service.On(path, {200, R"({"id":"root","metadata":{"other":{"categories":[{"id":"db"}]}}})"});
    auto r = h.ep.GetCategories();
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_TRUE(r->has_value());
    // The first dereference opens the result and the second the optional inside it.
    EXPECT_EQ((**r)[0]["id"], "db");
  }
  {
    Harness h;
    h.service.On(path, {200, R"({"id":"root","metadata":{"other":{"x":1}}})"});
    auto r = h.ep.GetCategories();
    ASSERT_TRUE(r) << r.error().message;
    // Missing categories are an empty optional, not an error, so callers must check for a value
    // before using the tree.
    EXPECT_FALSE(r->has_value());
  }
}

}  // namespace
}  // namespace apitest
