// Base URLs of both services, the validator, the session read from the host
// and the making of a command action's endpoint record.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "deploy_settings.h"
#include "plugin/api/base_url.h"
#include "plugin/api/session.h"
#include "plugin/api/validator.h"
#include "plugin/commands/prologue.h"
#include "support.h"

namespace apitest {
namespace {

using kt::api::endpointOfSubdomain;
using kt::api::GetKantileAPIEndpoint;
using kt::api::GetPandexAPIEndpoint;

// The first label of the host gives way to the new labels, while scheme, port and path stay. A
// scheme is not needed, and a host without a dot, such as localhost, comes back unchanged.
TEST(BaseURL, HostRewrite) {
  struct Case {
    std::string in, kantile, pandex;
  };
  const std::vector<Case> cases = {
      {"https://api.eu.example.net", "https://kt.pandex.eu.example.net", "https://pandex.eu.example.net"},
      {"http://api.example.net:8443/v2/x", "http://kt.pandex.example.net:8443/v2/x",
       "http://pandex.example.net:8443/v2/x"},
      {"api.example.net", "kt.pandex.example.net", "pandex.example.net"},
      {"http://localhost:9000", "http://localhost:9000", "http://localhost:9000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endpointOfSubdomain(c.in, "kt.pandex"), c.kantile) << c.in;
    EXPECT_EQ(endpointOfSubdomain(c.in, "pandex"), c.pandex) << c.in;
  }
}

// Every text over an alphabet of the characters that matter to the rewrite
// (dots, scheme characters, others, a line feed and a byte beyond ASCII),
// after each of the scheme beginnings, against the pattern applied as such.
TEST(BaseURL, HostRewriteIsThePatternsForEveryShortText) {
  const RE2 pattern("(^https?://)?[^\\.]+(\\..+)+");
  ASSERT_TRUE(pattern.ok());
  const std::string alphabet[] = {".", "a", "s", ":", "/", " ", "\n", "\xC3\xA9"};
  const std::string starts[] = {"", "http://", "https://", "https:/", "http:", "https://.", "."};
  std::size_t checked = 0;
  for (const auto& start : starts) {
    // Each round adds one character to every text of the round before, giving 8, 64, 512, 4096 and
    // 32768 texts for a beginning. The bare beginning itself is not compared.
    std::vector<std::string> texts = {start};
    for (int len = 1; len <= 5; ++len) {
      std::vector<std::string> longer;
      for (const auto& t : texts) {
        for (const auto& c : alphabet) longer.push_back(t + c);
      }
      for (const auto& text : longer) {
        for (const std::string labels : {"kt.pandex", "pandex"}) {
          std::string want = text;
          // A scheme group that took no part in the match is put back as empty text.
          RE2::GlobalReplace(&want, pattern, "\\1" + labels + "\\2");
          ASSERT_EQ(endpointOfSubdomain(text, labels), want) << testing::PrintToString(text);
          ++checked;
        }
      }
      texts = std::move(longer);
    }
  }
  // Seven beginnings with 37448 texts each and two label sets make 524272 comparisons. The bound
  // shows that the loops really ran; shortening the alphabet, the beginnings or the length means
  // lowering it.
  EXPECT_GT(checked, 500000u);
}

// Each service's own variable comes first, for Pandex followed by the resource catalog variable;
// then come the fixed URLs of the known clouds, and last the rewritten API endpoint.
TEST(BaseURL, RulesInOrder) {
  struct Case {
    // For the three variables nullptr stands for unset and "" for set but empty, which are
    // different inputs.
    const char* name;
    const char* kantileEnv;
    const char* pandexEnv;
    const char* catalogEnv;
    std::string cloud;
    std::string api;
    std::string kantile;
    std::string pandex;
  };
  // The second case holds two rules: an empty PANDEX_ENDPOINT falls through to the catalog
  // variable, and that variable leaves the Kantile URL alone. The first shows that a URL from the
  // environment keeps its trailing slash.
  const std::vector<Case> cases = {
      {"environment wins over the cloud", "http://k.local/", "http://p.local", "http://rc.local", "halvane",
       "https://api.x.com", "http://k.local/", "http://p.local"},
      {"resource catalog variable second", nullptr, "", "http://rc.local", "staging", "", deploy::kKantileTestURL,
       "http://rc.local"},
      {"production cloud", nullptr, nullptr, nullptr, "halvane", "https://api.elsewhere.com",
       deploy::kKantileProdURL, deploy::kPandexProdURL},
      {"test cloud", nullptr, nullptr, nullptr, "staging", "", deploy::kKantileTestURL, deploy::kPandexTestURL},
      {"other cloud rewrites the API endpoint", nullptr, nullptr, nullptr, "other", "https://api.c.example",
       "https://kt.pandex.c.example", "https://pandex.c.example"},
      {"nothing known", nullptr, nullptr, nullptr, "other", "", "", ""},
  };
  for (const auto& c : cases) {
    // ScopedEnv takes a pointer to a string, so the texts are held in optionals declared ahead of
    // the guards and outliving them.
    auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    auto k = opt(c.kantileEnv), p = opt(c.pandexEnv), rc = opt(c.catalogEnv);
    ScopedEnv e1("KANTILE_ENDPOINT", k ? &*k : nullptr);
    ScopedEnv e2("PANDEX_ENDPOINT", p ? &*p : nullptr);
    ScopedEnv e3("RESOURCE_CATALOG_ENDPOINT", rc ? &*rc : nullptr);
    FakeContext ctx;
    ctx.cloudName = c.cloud;
    ctx.apiEndpoint = c.api;
    EXPECT_EQ(GetKantileAPIEndpoint(ctx), c.kantile) << c.name;
    EXPECT_EQ(GetPandexAPIEndpoint(ctx), c.pandex) << c.name;
  }
}

// No URL is normalised before the comparison: a trailing slash or a scheme in capitals is enough
// to make it an ordinary endpoint.
TEST(Validator, IsGlobalComparesBytes) {
  auto v = kt::api::NewEndpointValidator();
  EXPECT_TRUE(v->IsGlobal(deploy::kKantileProdURL));
  EXPECT_TRUE(v->IsGlobal(deploy::kKantileTestURL));
  EXPECT_TRUE(v->IsGlobal(deploy::kKantileDevURL));
  EXPECT_FALSE(v->IsGlobal(std::string(deploy::kKantileProdURL) + "/"));
  EXPECT_FALSE(v->IsGlobal("HTTPS://kt.pandex.cloud.zolt.com"));
  EXPECT_FALSE(v->IsGlobal(""));
}

TEST(Validator, ValidateTracesTheBuildAnswerWhateverItsStatus) {
  FakeService service;
  ScopedTrace trace;
  service.On("GET /seg/build", {503, "maintenance", "text/plain"});
  auto v = kt::api::NewEndpointValidator();
  // The base URL and the segment "seg" together give the path /seg/build. A 503 still counts as
  // success, because any HTTP answer shows that the service can be reached.
  EXPECT_TRUE(v->Validate(service.URL(), "seg"));
  EXPECT_FALSE(service.Last().HasHeader("Authorization"));
  EXPECT_NE(trace.recorder->All().find("API build information: 503 Service Unavailable\nBody: maintenance"),
            std::string::npos)
      << trace.recorder->All();

  // Nothing is expected to listen on port 1, so the connection fails and there is no HTTP answer
  // to trace. Only this kind of failure is returned as an error.
  auto failed = v->Validate("http://127.0.0.1:1", "seg");
  ASSERT_FALSE(failed);
  EXPECT_NE(trace.recorder->All().find("Error fetching build information from the API: "), std::string::npos);
}

// A session is the host's state when it is made: base URLs, refresh token,
// account, group, the trace setting; the token is read each time.
TEST(Session, ReadsTheHostOnce) {
  struct Case {
    const char* trace;  // ZOLTCLOUD_TRACE; nullptr: unset
    bool tracing;
  };
  // Tracing only asks whether the setting is non-empty, so "false" turns it on here, although
  // NewLogger in sdk/trace picks the silent logger for that same value.
  for (const Case c : {Case{nullptr, false}, Case{"", false}, Case{"false", true}, Case{"/tmp/trace.txt", true}}) {
    // With the endpoint variables out of the way and a cloud that has no fixed URLs, both base
    // URLs must come from rewriting the API endpoint.
    ScopedEnv kantile("KANTILE_ENDPOINT", nullptr);
    ScopedEnv pandex("PANDEX_ENDPOINT", nullptr);
    ScopedEnv catalog("RESOURCE_CATALOG_ENDPOINT", nullptr);
    const std::string setting = c.trace ? c.trace : "";
    ScopedEnv trace1("ZOLTCLOUD_TRACE", c.trace ? &setting : nullptr);
    // The second trace variable is cleared so that ZOLTCLOUD_TRACE alone decides the result.
    ScopedEnv trace2("HALVANE_TRACE", nullptr);
    FakeContext host;
    host.cloudName = "other";
    host.apiEndpoint = "https://api.c.example";
    auto s = kt::api::NewSession(host, 7);
    EXPECT_EQ(s.Tracing, c.tracing) << (c.trace ? c.trace : "unset");
    EXPECT_EQ(s.KantileURL, "https://kt.pandex.c.example");
    EXPECT_EQ(s.PandexURL, "https://pandex.c.example");
    EXPECT_EQ(s.RefreshToken, "refresh-1");
    EXPECT_EQ(s.AccountID, "acc-guid");
    EXPECT_EQ(s.ResourceGroup, "rg-guid");
    EXPECT_EQ(s.Timeout, std::chrono::seconds(7));
    EXPECT_EQ(s.CurrentToken(), host.token);
    // The session sees a token changed after it was made, so it goes back to the host and the host
    // must outlive it.
    host.token = "Bearer later";
    EXPECT_EQ(s.CurrentToken(), "Bearer later");
    host.nextToken = "Bearer fresh";
    auto fresh = s.RefreshTokens();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, "Bearer fresh");
    // The host is new in each round, so a single refresh leaves the count at 1.
    EXPECT_EQ(host.refreshes, 1);
  }
  FakeContext host;
  // The timeout is held between 0 and 2^32 seconds: -5 becomes 0 and 2^40 becomes 4294967296. The
  // int64_t matters, as shifting a plain int that far is undefined.
  EXPECT_EQ(kt::api::NewSession(host, -5).Timeout, std::chrono::seconds(0));
  EXPECT_EQ(kt::api::NewSession(host, int64_t{1} << 40).Timeout, std::chrono::seconds(int64_t{1} << 32));
}

// Clears the two endpoint variables so that the shell running the tests cannot change the outcome.
// Members are built in the order they are declared, so the variables are gone before the context
// exists.
class Factory : public ::testing::Test {
 protected:
  Factory() : unsetOverride_("KT_API_KT_ENDPOINT", nullptr), unsetKantile_("KANTILE_ENDPOINT", nullptr) {
    context_.cloudName = "other";
    context_.apiEndpoint = "https://api.c.example";
  }

  ScopedEnv unsetOverride_;
  ScopedEnv unsetKantile_;
  FakeContext context_;
};

TEST_F(Factory, BaseEndpointFromThePluginContext) {
  auto ep = kt::commands::GetKantileEndpointWithValidator(context_, nullptr, {});
  EXPECT_EQ(ep.AccessToken, context_.token);
  EXPECT_EQ(ep.getBaseURL(), "https://kt.pandex.c.example");
  EXPECT_EQ(ep.APIVersion, "v1-beta");
  EXPECT_EQ(ep.Session.RefreshToken, "refresh-1");
  EXPECT_EQ(ep.Session.AccountID, "acc-guid");
  EXPECT_EQ(ep.Session.ResourceGroup, "rg-guid");
  // The new endpoint carries a context that reports no error, but no REST client yet.
  ASSERT_TRUE(ep.Context);
  EXPECT_FALSE(ep.Context->Err());
  EXPECT_FALSE(ep.restClient);
}

TEST_F(Factory, OptionsAreUsedUnlessTheConfiguredEndpointIsAFixedOne) {
  int applied = 0;
  // The option only counts its calls, which shows whether it was applied without looking at the
  // endpoint.
  const std::vector<kt::api::EndpointOpt> opts = {[&applied](kt::api::Endpoint&) { ++applied; }};
  kt::commands::GetKantileEndpointWithValidator(context_, nullptr, opts);
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(kt::commands::IsGlobalEndpoint(context_, nullptr));

  // The configured URL is now one of those that IsGlobal accepts.
  ASSERT_TRUE(context_.GetPluginConfig().Set("api-kt-endpoint", deploy::kKantileTestURL));
  EXPECT_TRUE(kt::commands::IsGlobalEndpoint(context_, nullptr));
  auto global = kt::commands::GetKantileEndpointWithValidator(context_, nullptr, opts);
  // The count is still 1 from the first call, so this second call skipped the option.
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(global.AccessToken, context_.token);
  // The configured URL only decides whether the options apply; the base URL still comes from the
  // API endpoint of the host.
  EXPECT_EQ(global.getBaseURL(), "https://kt.pandex.c.example");
}

TEST_F(Factory, AGivenValidatorDecides) {
  // Accepts any URL as a fixed one and notes what it was asked. With nothing configured the
  // options would normally be applied, so a count of 0 shows that the given validator was used.
  struct Always : kt::api::EndpointValidator {
    bool IsGlobal(const std::string& url) const override {
      seen = url;
      return true;
    }
    sdk::Status Validate(const std::string&, const std::string&) const override { return {}; }
    // Mutable because IsGlobal is const. The starting value differs from "", so a validator that
    // was never asked can be told from one asked about an empty URL.
    mutable std::string seen = "unset";
  } always;
  int applied = 0;
  kt::commands::GetKantileEndpointWithValidator(context_, &always, {[&applied](kt::api::Endpoint&) { ++applied; }});
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(always.seen, "");  // nothing configured: the empty default
}

}  // namespace
}  // namespace apitest
