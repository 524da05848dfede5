// The update check's version texts, listing answers and cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugin/entry/update_check.h"
#include "plugin/models/time.h"
#include "process.h"

namespace {

using sdk::plugin::VersionType;
using Clock = std::chrono::system_clock;

std::string V(const VersionType& v) { return v.String(); }

TEST(UpdateCheck, VersionTexts) {
  struct Case {
    const char* text;
    const char* version;  // nullptr: the parse error
  } cases[] = {
      {"0.5.3", "0.5.3"},   {"1.x.3", "1.0.3"},  {"10.20.30", "10.20.30"}, {"+1.-2.3", "1.-2.3"},
      {"1..3", "1.0.3"},    {"..", "0.0.0"},
      {"1.2", nullptr},     {"1.2.3.4", nullptr}, {"", nullptr},           {"v1", nullptr},
  };
  for (const auto& c : cases) {
    auto got = kt::getVersion(c.text);
    if (c.version == nullptr) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().message, "could not parse version string");
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(V(*got), c.version) << c.text;
    }
  }
}

TEST(UpdateCheck, ListingAnswers) {
  auto ok = kt::ReadListing(R"([{"version":"0.4.0","updated":"2021-03-04T10:15:00Z"},{"version":"1.x.3"},null])");
  ASSERT_TRUE(ok) << ok.error().message;
  // A null element keeps its place as an empty string and does not fail the listing, and "updated"
  // may be missing. When it is present but is no time, as with "soon" below, the whole listing is
  // refused.
  EXPECT_EQ(*ok, (std::vector<std::string>{"0.4.0", "1.x.3", ""}));
  EXPECT_TRUE(kt::ReadListing("[]"));
  // The run of 100000 brackets checks that deep nesting ends in an ordinary error and does not
  // exhaust the stack.
  const std::string bad[] = {"",     "{}",     "\"0.6.0\"", "[1]", R"([{"version":6}])",
                             R"([{"version":"1.0.0","updated":"soon"}])", "[[[[[[", std::string(100000, '[')};
  for (const auto& text : bad) EXPECT_FALSE(kt::ReadListing(text)) << text.substr(0, 40);
}

TEST(UpdateCheck, StagingHostGetsTheStageLabelAfterItsFirstLabel) {
  // A value already in the environment would replace both built-in addresses, so it is removed
  // before they are checked.
  unsetenv(kt::kListingURLVariable);
  EXPECT_EQ(kt::PluginListingURL(false), "https://plugins.cloud.zolt.com/hv/list/kantile");
  EXPECT_EQ(kt::PluginListingURL(true), "https://plugins.stage1.cloud.zolt.com/hv/list/kantile");
  setenv(kt::kListingURLVariable, "https://localhost:9/hv/list/kantile", 1);
  EXPECT_EQ(kt::PluginListingURL(true), "https://localhost:9/hv/list/kantile");
  // The variable belongs to the whole process. Left set, it would redirect later tests such as
  // ChannelsKeepSeparateKeys, which expects the built-in address.
  unsetenv(kt::kListingURLVariable);
}

class UpdateCache : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.path() + "/config.json"; }

  // A fresh store over the file, as a new process would see it.
  std::unique_ptr<sdk::plugin::pluginConfig> Store() const { return sdk::plugin::loadPluginConfigFromPath(Path()); }

  VersionType Latest(bool staging, const std::string& answer, Clock::time_point now = Clock::now()) {
    auto store = Store();
    return kt::LatestPluginVersion(*store, staging,
                                   kt::UpdateSources{now, [&](const std::string& url) -> sdk::Result<std::string> {
                                     urls_.push_back(url);
                                     if (answer == "fail") return sdk::Fail("no answer");
                                     return answer;
                                   }});
  }

  // Writes the two keys that make up a cache entry, the version and the time of its last check.
  // The store goes out of scope before the test calls Latest, which then opens the file anew.
  void Seed(const std::string& versionKey, const std::string& version, const std::string& checked) {
    auto store = Store();
    ASSERT_TRUE(store->Set(versionKey, version));
    ASSERT_TRUE(store->Set(versionKey + "-checked", checked));
  }

  // The "<absent>" result keeps a missing or non-string value apart from a stored empty string,
  // which some tests expect.
  std::string Stored(const std::string& key) const {
    auto v = Store()->Get(key);
    return v && v->is_string() ? v->get<std::string>() : "<absent>";
  }

  // A negative argument gives a time in the future: Ago(-86400) is one day ahead.
  static std::string Ago(int64_t seconds) {
    return kt::models::Time::FromUnix(Clock::to_time_t(Clock::now()) - seconds).Format();
  }

  testsupport::TempDir dir_;
  std::vector<std::string> urls_;
};

TEST_F(UpdateCache, FreshCacheAnswersWithoutAskingAndFutureTimesCountAsFresh) {
  Seed("latest-prod-version", "0.5.3", Ago(3600));
  // A request would fail here and give 0.0.0, so getting 0.5.3 shows that the cache answered.
  EXPECT_EQ(V(Latest(false, "fail")), "0.5.3");
  Seed("latest-prod-version", "0.7.0", Ago(-86400));
  EXPECT_EQ(V(Latest(false, "fail")), "0.7.0");
  EXPECT_TRUE(urls_.empty());
}

TEST_F(UpdateCache, OldCacheAsksAndTheLastElementReplacesIt) {
  Seed("latest-prod-version", "0.5.3", Ago(7 * 3600));
  // The last element wins, not the highest version: 0.6.0 is taken although 0.9.0 is in the list.
  // The entry is seven hours old and no longer fresh, while one hour was fresh in the test above.
  EXPECT_EQ(V(Latest(false, R"([{"version":"0.4.0"},{"version":"0.9.0"},{"version":"0.6.0"}])")), "0.6.0");
  ASSERT_EQ(urls_.size(), 1u);
  EXPECT_EQ(Stored("latest-prod-version"), "0.6.0");
  // A new version also writes the "-informed" key as an empty string; had it not been written,
  // Stored would return "<absent>".
  EXPECT_EQ(Stored("latest-prod-version-informed"), "");
  auto checked = kt::models::Time::Parse(Stored("latest-prod-version-checked"));
  ASSERT_TRUE(checked);
  // The stored time comes from the clock, so a few seconds of difference are allowed.
  EXPECT_LE(std::llabs(checked->UnixSeconds() - Clock::to_time_t(Clock::now())), 5);
  // Now fresh: no second request.
  EXPECT_EQ(V(Latest(false, "fail")), "0.6.0");
  EXPECT_EQ(urls_.size(), 1u);
}

TEST_F(UpdateCache, UnusableCacheAsksAgainAndFailuresLeaveItAsItWas) {
  struct Case {
    const char* version;
    std::string checked;
  } cases[] = {{"1.2", Ago(60)}, {"0.5.3", "yesterday"}, {"", Ago(60)}, {"0.5.3", ""}};
  for (const auto& c : cases) {
    Seed("latest-prod-version", c.version, c.checked);
    urls_.clear();
    EXPECT_EQ(V(Latest(false, "fail")), "0.0.0") << c.version << " @ " << c.checked;
    EXPECT_EQ(urls_.size(), 1u) << c.version << " @ " << c.checked;
    EXPECT_EQ(Stored("latest-prod-version"), c.version);
    EXPECT_EQ(Stored("latest-prod-version-checked"), c.checked);
  }
  // Answers that give no version: nothing is stored.
  for (const char* answer : {"[]", R"([{"version":"1.2.3.4"}])", "not json", R"({"version":"9.9.9"})"}) {
    EXPECT_EQ(V(Latest(false, answer)), "0.0.0") << answer;
    EXPECT_EQ(Stored("latest-prod-version"), "0.5.3") << answer;
  }
  // A listing text such as 1.x.3 is stored as given.
  EXPECT_EQ(V(Latest(false, R"([{"version":"1.x.3"}])")), "1.0.3");
  EXPECT_EQ(Stored("latest-prod-version"), "1.x.3");
}

TEST_F(UpdateCache, ChannelsKeepSeparateKeys) {
  Seed("latest-stage-version", "0.8.0", Ago(60));
  EXPECT_EQ(V(Latest(true, "fail")), "0.8.0");
  EXPECT_TRUE(urls_.empty());
  // The fresh staging entry must not satisfy a production call, which asks its own host and writes
  // its own key.
  EXPECT_EQ(V(Latest(false, R"([{"version":"0.5.1"}])")), "0.5.1");
  EXPECT_EQ(urls_, std::vector<std::string>{"https://plugins.cloud.zolt.com/hv/list/kantile"});
  EXPECT_EQ(Stored("latest-stage-version"), "0.8.0");
  EXPECT_EQ(Stored("latest-prod-version"), "0.5.1");
}

}  // namespace
