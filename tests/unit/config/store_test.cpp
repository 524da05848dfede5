// The host CLI's configuration store over real files in a scratch directory.
#include <thread>

#include "config_test_util.h"
#include "deploy_settings.h"
#include "sdk/config/read_writer.h"
#include "sdk/plugin/plugin_context.h"

namespace {

using cfgtest::Keys;
using cfgtest::MakeToken;
using cfgtest::Mode;
using cfgtest::ReadFile;
using cfgtest::ReadJSON;
using cfgtest::TempDir;
using cfgtest::WriteFile;
using nlohmann::ordered_json;
using sdk::config::ReadWriter;

// Keys in the order a full write lays them out. Tests compare it with Keys(doc) on an
// ordered_json, which keeps document order, so a key that is added, dropped or merely moved in the
// record fails them until this list matches.
const std::vector<std::string> kMainKeys = {
    "APIEndpoint",     "ConsoleEndpoint",          "CloudType",          "CloudName",
    "Region",          "RegionID",                 "IAMEndpoint",        "IAMToken",
    "IAMRefreshToken", "Account",                  "ResourceGroup",      "DORNTargeted",
    "DORNEnvID",       "PluginRepos",              "SSLDisabled",        "Locale",
    "Trace",           "ColorEnabled",             "HTTPTimeout",        "CLIInfoEndpoint",
    "CheckCLIVersionDisabled", "UsageStatsDisabled", "SDKVersion",       "UpdateCheckInterval",
    "UpdateRetryCheckInterval", "UpdateNotificationInterval"};

// GoogleTest builds a new fixture for each test, so the scratch directory and the recorded errors
// start empty. A configuration file exists only once the test writes it or a store creates it.
class StoreTest : public ::testing::Test {
 protected:
  std::string dir() const { return tmp_ / "home/.halvane"; }
  std::string mainPath() const { return dir() + "/config.json"; }
  std::string cfPath() const { return dir() + "/.cf/config.json"; }

  // A store whose errors are recorded rather than thrown.
  std::unique_ptr<ReadWriter> Recording() {
    // The handler returns, so a failing call carries on and a test must look at errors_ itself. It
    // captures the fixture, so the store must not outlive it; the tests keep the store in a local
    // variable.
    return sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(),
                                              [this](const sdk::Error& e) { errors_.push_back(e.message); });
  }
  // A store with the plug-in context's handler: a failure stops the run.
  std::unique_ptr<ReadWriter> Stopping() {
    // This handler throws sdk::FatalError, which the tests catch or expect.
    return sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
  }

  TempDir tmp_;
  std::vector<std::string> errors_;
};

TEST_F(StoreTest, FirstReadCreatesDirectoryAndMainFileWithEveryDefault) {
  auto store = Recording();
  EXPECT_FALSE(cfgtest::fs::exists(dir())) << "construction must not touch the disk";

  // Any getter would do here: the first one triggers the load, and a load that finds no file
  // writes the defaults. The empty locale is such a default, not an error.
  EXPECT_EQ(store->Locale(), "");
  EXPECT_TRUE(errors_.empty());
  // The file holds access tokens, so the directory and the file are open to their owner alone.
  EXPECT_EQ(Mode(dir()), 0700u);
  EXPECT_EQ(Mode(mainPath()), 0600u);
  EXPECT_FALSE(cfgtest::fs::exists(cfPath())) << "the Cloud Foundry file is loaded only when needed";

  const std::string text = ReadFile(mainPath());
  // The raw text is checked because parsing would hide the two-space indentation and the space
  // after each colon.
  EXPECT_TRUE(text.starts_with("{\n  \"APIEndpoint\": \"\",\n  \"ConsoleEndpoint\": \"\",\n")) << text;
  auto doc = ordered_json::parse(text);
  EXPECT_EQ(Keys(doc), kMainKeys);
  // An empty repository list is written as null, not as an empty array.
  EXPECT_TRUE(doc["PluginRepos"].is_null());
  // The file of defaults carries no version; a later full write fills it in, as the next test
  // shows.
  EXPECT_EQ(doc["SDKVersion"], "");
  EXPECT_EQ(doc["Account"], ordered_json::parse(R"({"GUID":"","Name":"","Owner":""})"));
  EXPECT_EQ(Keys(doc["ResourceGroup"]), (std::vector<std::string>{"GUID", "Name", "State", "Default", "QuotaID"}));
  EXPECT_EQ(doc["HTTPTimeout"], 0);
  EXPECT_EQ(doc["DORNTargeted"], false);
}

// There are two ways to save. A token setter patches the JSON document and writes it with sorted
// keys, while other setters write the typed record in the order of kMainKeys. Unknown keys survive
// the first way and not the second.
TEST_F(StoreTest, TokenWriteKeepsUnknownKeysSortedAndFullWriteDropsThem) {
  // The keys are out of order at the top level, inside ZExtra and inside an array element, so
  // sorting has to reach every depth. Account lacks Name, to show that a token write does not fill
  // in missing members.
  WriteFile(mainPath(), R"({
    "ZExtra": {"zeta": 1, "alpha": [2, {"y": true, "x": null}]},
    "IAMToken": "Bearer old",
    "APIEndpoint": "https://api.example",
    "SDKVersion": "0.1.0",
    "UpdateCheckInterval": 86400000000000,
    "Account": {"Owner": "o", "GUID": "acc"}
  })");
  auto store = Recording();
  store->SetIAMToken("Bearer new");
  store->SetIAMRefreshToken("refresh-2");
  ASSERT_TRUE(errors_.empty());

  // The whole text is compared, including the missing newline at the end. IAMRefreshToken is
  // added, the version stays at 0.1.0, and the interval keeps its integer form instead of turning
  // into an exponent.
  EXPECT_EQ(ReadFile(mainPath()),
            "{\n"
            "  \"APIEndpoint\": \"https://api.example\",\n"
            "  \"Account\": {\n    \"GUID\": \"acc\",\n    \"Owner\": \"o\"\n  },\n"
            "  \"IAMRefreshToken\": \"refresh-2\",\n"
            "  \"IAMToken\": \"Bearer new\",\n"
            "  \"SDKVersion\": \"0.1.0\",\n"
            "  \"UpdateCheckInterval\": 86400000000000,\n"
            "  \"ZExtra\": {\n"
            "    \"alpha\": [\n      2,\n      {\n        \"x\": null,\n        \"y\": true\n      }\n    ],\n"
            "    \"zeta\": 1\n"
            "  }\n"
            "}");
  EXPECT_EQ(store->IAMToken(), "Bearer new");

  // This setter saves the whole record. Both tokens must still be there afterwards, so a token
  // setter has to update the record in memory as well as the file; otherwise this write would
  // bring back "Bearer old".
  store->SetCloudName("staging");
  ASSERT_TRUE(errors_.empty());
  auto doc = ReadJSON(mainPath());
  EXPECT_EQ(Keys(doc), kMainKeys);
  // A full write stamps the SDK's own version over the 0.1.0 that was loaded.
  EXPECT_EQ(doc["SDKVersion"], "0.3.0");
  EXPECT_EQ(doc["CloudName"], "staging");
  EXPECT_EQ(doc["IAMToken"], "Bearer new");
  EXPECT_EQ(doc["IAMRefreshToken"], "refresh-2");
  EXPECT_EQ(doc["UpdateCheckInterval"], 86400000000000LL);
  EXPECT_EQ(doc["Account"]["Owner"], "o");

  // The raw map now mirrors the record: a later token write keeps the record's
  // keys, still without the dropped one.
  store->SetIAMToken("Bearer third");
  doc = ReadJSON(mainPath());
  EXPECT_FALSE(doc.contains("ZExtra"));
  EXPECT_EQ(doc["CloudName"], "staging");
  EXPECT_EQ(doc["IAMToken"], "Bearer third");
}

// The token write changes the file as it is on disk at that moment: after a
// load that found no file, that is the file of defaults the load created.
TEST_F(StoreTest, TokenWriteAfterMissingFileKeepsTheDefaultsTheLoadWrote) {
  auto store = Recording();
  store->SetIAMToken("Bearer t");
  auto doc = ReadJSON(mainPath());
  // The order is by byte value, so capitals come before small letters: "CLIInfoEndpoint" sorts
  // ahead of "CheckCLIVersionDisabled" because "L" is less than "h".
  std::vector<std::string> sorted = kMainKeys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Keys(doc), sorted);
  EXPECT_EQ(doc["IAMToken"], "Bearer t");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(StoreTest, TokenWriteWritesNumbersAsTheHostReadsThem) {
  // The first two values are written as floating point but are whole numbers. The u64 and i64
  // values are the limits of 64-bit integers and would change if they went through a double:
  // 18446744073709551615 would become 18446744073709551616.
  WriteFile(mainPath(), R"({"N": {
    "exp": 8.64e+13, "frac0": 86400000000000.0, "tenth": 0.1, "u64": 18446744073709551615,
    "i64": -9223372036854775808, "half": -2.5, "tiny": 1e-7, "third": 0.3333333333333333}})");
  auto store = Recording();
  store->SetIAMToken("x");
  const std::string text = ReadFile(mainPath());
  // Each expected text includes the character after the number, so "0.1," cannot match a longer
  // run of digits. "u64" is followed by a newline instead of a comma because it sorts last inside
  // "N".
  for (const char* expected :
       {"\"exp\": 86400000000000,", "\"frac0\": 86400000000000,", "\"tenth\": 0.1,", "\"u64\": 18446744073709551615\n",
        "\"i64\": -9223372036854775808,", "\"half\": -2.5,", "\"third\": 0.3333333333333333,"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  // Only the value is checked here, since an exponent may be spelled in more than one way, such as
  // 1e-7 or 1e-07.
  auto tiny = ordered_json::parse(text)["N"]["tiny"];
  EXPECT_EQ(tiny.get<double>(), 1e-7);
}

// The content is well formed and complete apart from its version, 2 instead of 3. Every getter
// must still answer empty, even the client name, which the file gives as "cf" and which a new file
// would also default to "cf".
TEST_F(StoreTest, CloudFoundryFileOfAnotherVersionReadsAsEmpty) {
  const std::string cf = R"({"ConfigVersion": 2, "Target": "https://api.cf", "APIVersion": "2.0",
    "AuthorizationEndpoint": "https://login.cf", "AccessToken": "bearer x", "UAAOAuthClient": "cf",
    "OrganizationFields": {"GUID": "o", "Name": "org"}})";
  WriteFile(cfPath(), cf);
  auto store = Recording();
  auto& c = store->GetCFConfig();
  EXPECT_EQ(c.APIEndpoint(), "");
  EXPECT_EQ(c.APIVersion(), "");
  EXPECT_EQ(c.AuthenticationEndpoint(), "");
  EXPECT_EQ(c.UAAOAuthClient(), "");
  EXPECT_FALSE(c.HasAPIEndpoint());
  EXPECT_FALSE(c.IsLoggedIn());
  EXPECT_FALSE(c.HasTargetedOrganization());
  EXPECT_FALSE(store->HasTargetedCF());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ReadFile(cfPath()), cf) << "reading must not rewrite the file";
}

TEST_F(StoreTest, CloudFoundryFileVersion3IsReadAndNewFileGetsDefaults) {
  {
    // The inner block ends the first store before the file is replaced. A store loads its file
    // once, so the new content needs a new store.
    auto store = Recording();
    auto& c = store->GetCFConfig();
    // This read loads the missing file, which creates it with its defaults; the checks below look
    // at that file.
    EXPECT_EQ(c.UAAOAuthClient(), "cf");
    auto doc = ReadJSON(cfPath());
    EXPECT_EQ(doc["ConfigVersion"], 3);
    EXPECT_EQ(Keys(doc).front(), "ConfigVersion");
    // Unlike the main file, whose default list is null, a new Cloud Foundry file starts with one
    // repository.
    EXPECT_EQ(doc["PluginRepos"],
              ordered_json::parse(std::string(R"([{"Name":"CF-Community","URL":")") +
                                  deploy::kCFCommunityPluginRepoURL + "\"}]"));
    EXPECT_FALSE(doc["OrganizationFields"]["QuotaDefinition"].contains("guid")) << "empty guid is left out";
  }
  // The organization has both a GUID and a name, while the space has a GUID and an empty name.
  // UAAOAuthClient is left out on purpose.
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "Target": "https://api.cf", "APIVersion": "2.0",
    "AccessToken": "bearer a", "OrganizationFields": {"GUID": "o", "Name": "org",
    "QuotaDefinition": {"guid": "q", "memory_limit": 1024}}, "SpaceFields": {"GUID": "s", "Name": ""}})");
  auto store = Recording();
  auto& c = store->GetCFConfig();
  EXPECT_EQ(c.APIEndpoint(), "https://api.cf");
  EXPECT_TRUE(c.HasAPIEndpoint());
  EXPECT_TRUE(c.HasTargetedOrganization());
  // A GUID alone does not make a target: space "s" has no name and so does not count, while
  // organization "o" with the name "org" does.
  EXPECT_FALSE(c.HasTargetedSpace());
  EXPECT_EQ(c.CurrentOrganization().QuotaDefinition.MemoryLimit, 1024);
  EXPECT_EQ(c.UAAOAuthClient(), "cf") << "absent key keeps the default";
  EXPECT_TRUE(store->IsLoggedIn()) << "logged in through the Cloud Foundry token";
  EXPECT_TRUE(errors_.empty());
}

// The Cloud Foundry side patches its file in the same way as the main one: keys come out sorted,
// the unknown "Custom" stays and no defaults are added. The UAA setters store their values under
// "AccessToken" and "RefreshToken".
TEST_F(StoreTest, CloudFoundryTokenWriteKeepsOtherKeys) {
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "Target": "https://api.cf", "Custom": 1, "RefreshToken": "r"})");
  auto store = Recording();
  store->GetCFConfig().SetUAAToken("bearer new");
  store->GetCFConfig().SetUAARefreshToken("r2");
  auto doc = ReadJSON(cfPath());
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"AccessToken", "ConfigVersion", "Custom", "RefreshToken", "Target"}));
  EXPECT_EQ(doc["AccessToken"], "bearer new");
  EXPECT_EQ(doc["RefreshToken"], "r2");
  EXPECT_EQ(doc["Custom"], 1);
}

TEST_F(StoreTest, ReadsAndWritesOfTheMainFile) {
  // Two repositories have names that differ only in case, which makes first-match behaviour
  // visible. The resource group has a GUID but no name.
  WriteFile(mainPath(), R"({
    "SDKVersion": "0.3.0", "Region": "eu", "RegionID": "r-1", "DORNTargeted": true,
    "ResourceGroup": {"GUID": "rg-1", "Name": ""},
    "PluginRepos": [{"Name": "CF-Community", "URL": "https://one"}, {"Name": "Other", "URL": "https://two"},
                    {"Name": "cf-community", "URL": "https://three"}],
    "UpdateNotificationInterval": 3600000000000, "CheckCLIVersionDisabled": true})");
  auto store = Recording();
  // As with a Cloud Foundry space, the empty name means nothing is targeted, though the GUID can
  // still be read.
  EXPECT_FALSE(store->HasTargetedResourceGroup());
  EXPECT_EQ(store->CurrentResourceGroup().GUID, "rg-1");
  EXPECT_EQ(store->CurrentRegion().MCCPID, "r-1");
  EXPECT_EQ(store->CurrentRegion().Name, "eu");
  EXPECT_TRUE(store->HasTargetedRegion());
  // Intervals are stored as nanoseconds: 3600000000000 / 1000000000 = 3600 seconds, or one hour.
  EXPECT_EQ(store->UpdateNotificationInterval(), std::chrono::hours(1));
  EXPECT_TRUE(store->CheckCLIVersionDisabled());

  auto repo = store->PluginRepo("cf-COMMUNITY");
  ASSERT_TRUE(repo.has_value());
  EXPECT_EQ(repo->URL, "https://one");
  EXPECT_FALSE(store->PluginRepo("none").has_value());
  store->UnsetPluginRepo("CF-community");
  auto repos = store->PluginRepos();
  // Only the first match was removed, so three entries become two and the later "cf-community"
  // remains. Removing an unknown name below changes nothing and reports no error.
  ASSERT_EQ(repos.size(), 2u);
  EXPECT_EQ(repos[0].Name, "Other");
  EXPECT_EQ(repos[1].URL, "https://three");
  store->UnsetPluginRepo("absent");
  EXPECT_EQ(store->PluginRepos().size(), 2u);

  // Combined setters write the main file, then the Cloud Foundry file.
  store->SetLocale("de_DE");
  EXPECT_EQ(ReadJSON(mainPath())["Locale"], "de_DE");
  EXPECT_EQ(ReadJSON(cfPath())["Locale"], "de_DE");

  // Leaving the Cloud Foundry API through its own side also leaves the DORN target.
  store->GetCFConfig().UnsetAPI();
  auto doc = ReadJSON(mainPath());
  // The file written at the start had this flag set to true, so the false comes from UnsetAPI.
  EXPECT_EQ(doc["DORNTargeted"], false);
  EXPECT_EQ(doc["DORNEnvID"], "");
  EXPECT_EQ(doc["Region"], "eu") << "only the DORN members change in the main file";

  // The identifier comes first in the braces and the name second, so "r-2" ends up under RegionID.
  store->SetRegion({"r-2", "us"});
  store->SetUpdateCheckInterval(std::chrono::hours(24));
  doc = ReadJSON(mainPath());
  EXPECT_EQ(doc["RegionID"], "r-2");
  // 24 hours are 86400 seconds, times 1000000000 nanoseconds.
  EXPECT_EQ(doc["UpdateCheckInterval"], 86400000000000LL);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(StoreTest, TokenClaimsThroughTheStore) {
  auto store = Recording();
  const std::string user = MakeToken(
      R"({"iam_id":"IBMid-1","email":"a@b.c","sub":"subject","sub_type":"User","account":{"ims":"77","bss":"b1"}})");
  // The "Bearer " prefix is stored with the token and has to be skipped when the claims are
  // decoded.
  store->SetIAMToken("Bearer " + user);
  EXPECT_EQ(store->IAMID(), "IBMid-1");
  EXPECT_EQ(store->IMSAccountID(), "77");
  EXPECT_EQ(store->UserEmail(), "a@b.c");
  EXPECT_EQ(store->UserDisplayText(), "a@b.c");
  EXPECT_FALSE(store->IsLoggedInWithServiceID());

  // Claims follow the current token, so nothing of the previous user remains. Without an email,
  // the display text falls back to the subject.
  store->SetIAMToken("Bearer " + MakeToken(R"({"sub":"ServiceId-9","sub_type":"ServiceId"})"));
  EXPECT_TRUE(store->IsLoggedInWithServiceID());
  EXPECT_EQ(store->UserDisplayText(), "ServiceId-9");

  // No email in the IAM token: the Cloud Foundry token's email.
  store->GetCFConfig().SetUAAToken("bearer " + MakeToken(R"({"email":"cf@b.c","user_id":"u1","user_name":"n"})"));
  EXPECT_EQ(store->UserEmail(), "cf@b.c");
  EXPECT_EQ(store->GetCFConfig().UserGUID(), "u1");

  // A token that cannot be decoded is stored without an error and gives empty claims. IsLoggedIn
  // stays true; the Cloud Foundry token set above is also still in place.
  store->SetIAMToken("not.a-token");
  EXPECT_EQ(store->IAMID(), "");
  EXPECT_FALSE(store->IsLoggedInWithServiceID());
  EXPECT_TRUE(store->IsLoggedIn());
  EXPECT_TRUE(errors_.empty());
}

// A file that cannot be decoded must never be replaced by defaults, or the user's settings would
// be lost. Each case therefore checks the message and then that the bytes are unchanged.
TEST_F(StoreTest, BadFilesStopWithAConfigurationErrorAndStayUntouched) {
  struct Case {
    const char* name;
    const char* content;
    // Text the error message has to contain. For a wrong type it is the path of the value, with a
    // dot for nesting, as in "Account.GUID", and an index for list elements, as in
    // "PluginRepos[0]".
    const char* mentions;
  };
  const Case cases[] = {
      {"not json", "{\"APIEndpoint\": ", "cannot decode"},
      {"wrong type", R"({"APIEndpoint": 5})", "\"APIEndpoint\" must be of type string"},
      {"nested wrong type", R"({"Account": {"GUID": 1}})", "\"Account.GUID\" must be of type string"},
      {"fraction in an integer", R"({"HTTPTimeout": 1.5})", "\"HTTPTimeout\" must be of type integer"},
      {"repository not an object", R"({"PluginRepos": ["x"]})", "\"PluginRepos[0]\""},
      {"top level array", "[1, 2]", "not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(mainPath(), c.content);
    auto store = Stopping();
    // EXPECT_THROW would hide the message, so the exception is caught by hand, and ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
      store->Locale();
      ADD_FAILURE() << "no stop";
    } catch (const sdk::FatalError& e) {
      std::string what = e.what();
      EXPECT_TRUE(what.starts_with("configuration error: ")) << what;
      EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
      EXPECT_NE(what.find(mainPath()), std::string::npos) << what;
    }
    // The failed load must not count as done. If it did, these setters would work on an empty
    // record and write it over the broken file; instead each tries to load again and stops.
    EXPECT_THROW(store->SetIAMToken("Bearer x"), sdk::FatalError);
    EXPECT_THROW(store->SetCloudName("x"), sdk::FatalError);
    EXPECT_EQ(ReadFile(mainPath()), c.content);
  }
}

TEST_F(StoreTest, UnreadablePathsStopWithAConfigurationError) {
  // A directory where the file should be.
  cfgtest::fs::create_directories(mainPath());
  auto store = Stopping();
  try {
    store->IAMToken();
    ADD_FAILURE() << "no stop";
  } catch (const sdk::FatalError& e) {
    // The whole message is fixed: the prefix, the path and the system's text for the failed read.
    EXPECT_EQ(std::string(e.what()), "configuration error: cannot read " + mainPath() + ": Is a directory");
  }
  EXPECT_TRUE(cfgtest::fs::is_directory(mainPath()));

  // A broken Cloud Foundry file stops the operation that needs it.
  WriteFile(cfPath(), "{\"ConfigVersion\": \"3\"}");
  // The main path is moved to another file because a directory still occupies mainPath(). The
  // version in the Cloud Foundry file is the text "3" where a number is needed.
  auto other = sdk::config::NewCoreConfigFromPath(cfPath(), tmp_ / "other.json", sdk::plugin::configurationErrorHandler);
  EXPECT_THROW(other->HasTargetedCF(), sdk::FatalError);
  EXPECT_EQ(ReadFile(cfPath()), "{\"ConfigVersion\": \"3\"}");
}

TEST_F(StoreTest, UnreadableFileStopsWithAConfigurationError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from reading";
  WriteFile(mainPath(), "{}");
  // The content is a valid empty object, so the stop can come only from the missing read
  // permission.
  cfgtest::fs::permissions(mainPath(), cfgtest::fs::perms::none);
  auto store = Stopping();
  EXPECT_THROW(store->Locale(), sdk::FatalError);
}

TEST_F(StoreTest, FileIsLoadedOnceAndLaterChangesOnDiskAreNotSeen) {
  WriteFile(mainPath(), R"({"CloudName": "first"})");
  auto store = Recording();
  EXPECT_EQ(store->CloudName(), "first");
  // This changes the file behind the store's back; the getter below still answers from the record
  // loaded by the first read.
  WriteFile(mainPath(), R"({"CloudName": "second"})");
  EXPECT_EQ(store->CloudName(), "first");
}

TEST_F(StoreTest, SavesReplaceTheFileAtomicallyAndFollowSymbolicLinks) {
  // The real file sits in a directory of its own, so a temporary file left beside the link or
  // beside its target would show in the listings below.
  const std::string real = tmp_ / "elsewhere/real.json";
  WriteFile(real, R"({"CloudName": "linked"})");
  cfgtest::fs::create_directories(dir());
  cfgtest::fs::create_symlink(real, mainPath());

  auto store = Recording();
  EXPECT_EQ(store->CloudName(), "linked");
  // The two setters take the two ways of saving, the patched document and the full record, and
  // both must write through the link.
  store->SetIAMToken("Bearer a");
  store->SetCloudType("public");
  ASSERT_TRUE(errors_.empty());

  // Renaming a new file onto the link's own path would replace the link with a plain file, so a
  // save has to resolve the link and replace its target.
  EXPECT_TRUE(cfgtest::fs::is_symlink(mainPath()));
  EXPECT_EQ(cfgtest::fs::read_symlink(mainPath()), real);
  auto doc = ReadJSON(real);
  EXPECT_EQ(doc["CloudType"], "public");
  EXPECT_EQ(doc["IAMToken"], "Bearer a");
  EXPECT_EQ(Mode(real), 0600u);
  EXPECT_EQ(cfgtest::Entries(tmp_ / "elsewhere"), std::vector<std::string>{"real.json"}) << "no temporary file left";
  EXPECT_EQ(cfgtest::Entries(dir()), std::vector<std::string>{"config.json"});
}

TEST_F(StoreTest, ConcurrentReadersAndWritersSeeWholeRecords) {
  auto store = Recording();
  std::vector<std::thread> threads;
  // Threads 0 and 2 write and threads 1 and 3 read, 25 times each, all on one store.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 25; ++i) {
        if (t % 2 == 0) {
          store->SetIAMToken("Bearer " + std::to_string(t) + "-" + std::to_string(i));
        } else {
          std::string tok = store->IAMToken();
          // A reader may run before the first write and see the empty default. Any other value
          // must be a whole token with its prefix.
          EXPECT_TRUE(tok.empty() || tok.starts_with("Bearer ")) << tok;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(errors_.empty());
  // Which writer finishes last is not fixed: the token ends as "Bearer 0-24" or "Bearer 2-24". The
  // file is therefore compared with memory instead of a constant.
  EXPECT_EQ(ReadJSON(mainPath())["IAMToken"], store->IAMToken());
}

}  // namespace
