// Hostile and broken configuration files: every one of the three files (main,
// Cloud Foundry, plug-in) refuses what it cannot hold with a configuration
// error that quotes nothing of the file, and leaves the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "config_test_util.h"
#include "sdk/config/file_helpers.h"
#include "sdk/config/json_fields.h"
#include "sdk/config/json_writer.h"
#include "sdk/config/read_writer.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"

namespace {

using cfgtest::ReadFile;
using cfgtest::ReadJSON;
using cfgtest::TempDir;
using cfgtest::WriteFile;

// Builds lists inside lists around the inner text: Nested(2) gives "[[1]]", and depth 0 gives the
// inner text alone.
std::string Nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

enum class Which { kMain, kCloudFoundry, kPlugin };

const char* Name(Which w) {
  switch (w) {
    case Which::kMain: return "main file";
    case Which::kCloudFoundry: return "Cloud Foundry file";
    default: return "plug-in file";
  }
}

// GoogleTest makes a new fixture for each test, so every test starts with its own empty directory
// and none of the three files exists until the test writes it.
class HostileFileTest : public ::testing::Test {
 protected:
  std::string mainPath() const { return tmp_ / "config.json"; }
  std::string cfPath() const { return tmp_ / ".cf/config.json"; }
  std::string pluginPath() const { return tmp_ / "plugins/kantile/config.json"; }
  std::string PathOf(Which w) const {
    return w == Which::kMain ? mainPath() : w == Which::kCloudFoundry ? cfPath() : pluginPath();
  }

  // Loads the file through the store that owns it; the text of the stop, or
  // "" when the load went through.
  std::string Load(Which w) {
    try {
      if (w == Which::kPlugin) {
        // Loading by path only creates the object. The file is read on the first query, so without
        // the Exists call a broken file would go unnoticed here.
        auto cfg = sdk::plugin::loadPluginConfigFromPath(pluginPath());
        (void)cfg->Exists("x");
        return "";
      }
      // The store covers two files and reads them on demand: Locale() brings in the main file and
      // HasTargetedCF() the Cloud Foundry file. The handler turns a failed read into the
      // FatalError caught below.
      auto store = sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
      if (w == Which::kMain)
        (void)store->Locale();
      else
        (void)store->HasTargetedCF();
      return "";
    } catch (const sdk::FatalError& e) {
      return e.what();
    }
  }

  TempDir tmp_;
};

// Each content is refused in each of the three files with a message that
// names the file and where it is broken, without any of its text.
TEST_F(HostileFileTest, BrokenContentIsRefusedWithoutQuotingIt) {
  // The tail SECRET is what the loop below searches for, so a message that quotes the text around
  // the broken place fails the test.
  const std::string secret = "eyMoyKrdCtPIZbI2AzR4LSSQOQ";
  struct Case {
    const char* name;
    std::string content;
    std::string mentions;
  };
  const Case cases[] = {
      {"cut inside a token", "{\"ConfigVersion\": 3, \"IAMToken\": \"Bearer " + secret, "invalid JSON at line 1, column "},
      {"cut after a token on line 3", "{\n \"ConfigVersion\": 3,\n \"X\": \"" + secret + "\" " + secret,
       "invalid JSON at line 3, column 36"},
      {"bare word", secret, "invalid JSON at line 1, column 1"},
      {"number beyond the double range", "{\"ConfigVersion\": 3, \"HTTPTimeout\": 1e400}",
       "number out of range at line 1, column"},
      {"negative number beyond the range", "{\"ConfigVersion\": 3, \"N\": [-1e999]}", "number out of range"},
      {"nested 513 levels", "{\"ConfigVersion\": 3, \"X\": " + Nested(512) + "}", "nested deeper than 512 levels"},
      {"nested 100000 levels", "{\"ConfigVersion\": 3, \"X\": " + Nested(100000) + "}",
       "nested deeper than 512 levels"},
      {"nested objects", "{\"ConfigVersion\": 3, \"X\": " + [] {
         // The text is well-formed, with 600 objects opened and closed inside the outer one, so
         // only its depth can be the reason for the refusal.
         std::string s;
         for (int i = 0; i < 600; ++i) s += "{\"a\":";
         return s + "1" + std::string(600, '}');
       }() + "}",
       "nested deeper than 512 levels"},
  };
  for (Which w : {Which::kMain, Which::kCloudFoundry, Which::kPlugin}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(Name(w)) + ": " + c.name);
      WriteFile(PathOf(w), c.content);
      const std::string what = Load(w);
      EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
      EXPECT_NE(what.find(PathOf(w)), std::string::npos) << what;
      EXPECT_EQ(what.find("SECRET"), std::string::npos) << what;
      EXPECT_EQ(what.find("last read"), std::string::npos) << what;
      // Only the two files read through the core store are held to this prefix.
      if (w != Which::kPlugin) {
        EXPECT_TRUE(what.starts_with("configuration error: ")) << what;
      }
      // A refusal that also reset the file to defaults would lose the user's content, so the bytes
      // are compared and not just the message.
      EXPECT_EQ(ReadFile(PathOf(w)), c.content) << "the file must stay as it was";
    }
  }
}

TEST_F(HostileFileTest, NestingUpToTheBoundIsKeptByATokenWrite) {
  // The top-level object is level 1, so 511 lists inside it make 512 levels.
  const std::string deep = Nested(511);
  WriteFile(mainPath(), "{\"IAMToken\": \"Bearer old\", \"Deep\": " + deep + "}");
  std::vector<std::string> errors;
  auto store =
      sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), [&](const sdk::Error& e) { errors.push_back(e.message); });
  store->SetIAMTokens("Bearer new", "refresh-new");
  // errors.front() is evaluated only when the assertion fails, and then the list is not empty.
  ASSERT_TRUE(errors.empty()) << errors.front();
  auto doc = ReadJSON(mainPath());
  EXPECT_EQ(doc["IAMToken"], "Bearer new");
  // dump() without arguments writes no whitespace, so the value can be compared directly with the
  // compact text it was built from.
  EXPECT_EQ(doc["Deep"].dump(), deep);
}

// A deep value costs a few bytes per level in the written file, not a line
// indented by its depth.
TEST_F(HostileFileTest, TokenWriteDoesNotInflateDeepValues) {
  // The depth stays below the bound of 512: the outer object is level 1, the 500 lists reach 501,
  // and the object, list and object inside them end at 504.
  const std::string original =
      "{\"IAMToken\": \"Bearer old\", \"Deep\": " + Nested(500, "{\"k\": [1, 2, {\"m\": \"x\"}]}") + "}";
  WriteFile(mainPath(), original);
  auto store = sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
  store->SetIAMToken("Bearer new");
  const std::string written = ReadFile(mainPath());
  // With a line per bracket indented by two spaces per level, the 500 opening brackets alone would
  // add about 250,000 bytes (2 * 500 * 501 / 2). The 400 bytes leave room for the ordinary
  // indentation of the shallow part.
  EXPECT_LT(written.size(), original.size() + 400) << "written " << written.size() << " bytes";
  auto doc = ReadJSON(mainPath());
  EXPECT_EQ(doc["Deep"], nlohmann::ordered_json::parse(Nested(500, "{\"k\": [1, 2, {\"m\": \"x\"}]}")));

  // Shallow values keep their two-space indentation.
  EXPECT_EQ(sdk::config::WriteIndented(nlohmann::json::parse(R"({"a": {"b": [1, {"c": null}]}})")),
            "{\n  \"a\": {\n    \"b\": [\n      1,\n      {\n        \"c\": null\n      }\n    ]\n  }\n}");
}

TEST_F(HostileFileTest, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
  for (Which w : {Which::kMain, Which::kCloudFoundry, Which::kPlugin}) {
    SCOPED_TRACE(Name(w));
    const std::string path = PathOf(w);
    cfgtest::fs::create_directories(cfgtest::fs::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits until a writer opens it, so a load that does this
    // would hang the whole test. It runs on a thread of its own for that reason. The future from
    // std::async waits for its thread when destroyed, which is why a stuck reader has to be
    // released before the test returns.
    auto loading = std::async(std::launch::async, [&] { return Load(w); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Let the blocked reader go before failing.
      int fd = ::open(path.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
      FAIL() << "the load blocks on a FIFO";
    }
    const std::string what = loading.get();
    EXPECT_NE(what.find("cannot read " + path + ": not a regular file"), std::string::npos) << what;
    struct stat st {};
    // The path itself is examined, to show that the refused load neither removed the FIFO nor put
    // a regular file in its place.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO must stay";
    ::unlink(path.c_str());
  }

  // A device is not read either.
  ::unlink(mainPath().c_str());
  // Reading /dev/zero reaches no end, so the refusal has to come from the kind of file and not
  // from its content.
  cfgtest::fs::create_symlink("/dev/zero", mainPath());
  EXPECT_NE(Load(Which::kMain).find("not a regular file"), std::string::npos);
}

TEST_F(HostileFileTest, TooLargeFileIsRefused) {
  WriteFile(mainPath(), "{}");
  // truncate() grows the file to one byte over the limit and fills it with zero bytes, so no large
  // buffer is needed. Zero bytes after "{}" are not valid JSON either, so the test looks for the
  // message about the size.
  ASSERT_EQ(::truncate(mainPath().c_str(), static_cast<off_t>(sdk::config::kMaxConfigFileSize) + 1), 0);
  const std::string what = Load(Which::kMain);
  EXPECT_NE(what.find("larger than"), std::string::npos) << what;
}

// Moves both the access and the modification time back by the given seconds. A failed ASSERT in
// here returns only from this helper, and the calling test goes on.
void SetAge(const std::string& path, int seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

// Saves killed between creating and renaming their temporary file leave it
// behind; the next save removes those older than a minute.
TEST_F(HostileFileTest, SaveRemovesItsStaleTemporaryFiles) {
  WriteFile(mainPath(), "{\"IAMToken\": \"Bearer old\"}");
  // The two removed names have six characters after "config.json.tmp-" and are older than a
  // minute. Eight characters, none at all, another file's name or a different ending keep a file
  // even at 120 seconds, and a young file stays although its name fits.
  const struct {
    const char* name;
    int age;
    bool removed;
  } entries[] = {
      {"config.json.tmp-a1B2c3", 120, true},   // left by a killed save
      {"config.json.tmp-ZZZZZZ", 3600, true},  //
      {"config.json.tmp-young1", 5, false},    // may belong to a save still running
      {"config.json.tmp-toolong7", 120, false},
      {"config.json.tmp-", 120, false},
      {"other.json.tmp-a1B2c3", 120, false},   // another file's
      {"config.json.bak", 120, false},
  };
  for (const auto& e : entries) {
    WriteFile(tmp_ / e.name, "{\"IAMToken\": \"Bearer leaked\"}");
    // The age is set after the content is written, because writing sets the modification time to
    // now.
    SetAge(tmp_ / e.name, e.age);
  }
  auto store = sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
  store->SetIAMToken("Bearer new");
  for (const auto& e : entries) {
    EXPECT_EQ(cfgtest::fs::exists(tmp_ / e.name), !e.removed) << e.name;
  }
  EXPECT_EQ(ReadJSON(mainPath())["IAMToken"], "Bearer new");
}

TEST_F(HostileFileTest, SaveKeepsOwnerAndGroupOfTheReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  WriteFile(mainPath(), "{\"IAMToken\": \"Bearer old\"}");
  WriteFile(pluginPath(), "{}");
  // Ownership is changed before the stores are created, so the files being replaced already belong
  // to the other user and group.
  for (const std::string& path : {mainPath(), pluginPath()}) ASSERT_EQ(::chown(path.c_str(), 65534, 65533), 0);

  auto store = sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
  store->SetIAMToken("Bearer new");
  // A second save through a different setter shows that the owner survives repeated replacement,
  // not just the first.
  store->SetCloudName("staging");
  auto plugin = sdk::plugin::loadPluginConfigFromPath(pluginPath());
  ASSERT_TRUE(plugin->Set("k", "v").has_value());

  for (const std::string& path : {mainPath(), pluginPath()}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << path;
    EXPECT_EQ(st.st_gid, 65533u) << path;
    // WriteFile leaves the mode to the umask, so a file that started as 0644 must also end at
    // 0600. Unlike owner and group, the mode is not simply carried over.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
  }
  EXPECT_EQ(ReadJSON(mainPath())["CloudName"], "staging");
}

// Another program (the host) changes the file after the plug-in loaded it:
// the token write keeps that change and replaces only the token keys.
TEST_F(HostileFileTest, TokenWriteKeepsChangesMadeSinceTheLoad) {
  WriteFile(mainPath(), R"({"IAMToken": "Bearer old", "IAMRefreshToken": "r-old", "Locale": "", "Extra": 1})");
  std::vector<std::string> errors;
  auto store =
      sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), [&](const sdk::Error& e) { errors.push_back(e.message); });
  // This read makes the store load the file now. Without it the first load would come after the
  // change below, and there would be no stale copy in memory to test against.
  ASSERT_EQ(store->IAMToken(), "Bearer old");

  // Compared with the loaded map, Locale has a new value, Extra is gone and New is added.
  WriteFile(mainPath(), R"({"IAMToken": "Bearer old", "IAMRefreshToken": "r-old", "Locale": "fr_FR", "New": [1]})");
  store->SetIAMTokens("Bearer new", "r-new");
  ASSERT_TRUE(errors.empty());
  // Extra must not come back from memory, and New must not be dropped. Objects of ordered_json
  // compare in key order, so this also checks that the keys are written sorted.
  EXPECT_EQ(ReadJSON(mainPath()), nlohmann::ordered_json::parse(
                                      R"({"IAMRefreshToken": "r-new", "IAMToken": "Bearer new", "Locale": "fr_FR",
                                          "New": [1]})"));
  EXPECT_EQ(store->IAMToken(), "Bearer new");
  EXPECT_EQ(store->IAMRefreshToken(), "r-new");
}

// The host rewrites its file in place: a token write that finds it empty or
// half-written writes the tokens over the map it loaded, never defaults.
TEST_F(HostileFileTest, TokenWriteOverAFileBeingRewrittenUsesTheLoadedMap) {
  const std::string start = R"({"IAMToken": "Bearer old", "IAMRefreshToken": "r-old", "Locale": "de_DE"})";
  const auto want = nlohmann::ordered_json::parse(
      R"({"IAMRefreshToken": "r-new", "IAMToken": "Bearer new", "Locale": "de_DE"})");
  const struct {
    const char* name;
    std::string now;
  } cases[] = {
      {"empty", ""},
      {"half written", R"({"IAMToken": "Bearer old", "Loc)"},
      {"wrong type", R"({"Locale": 5})"},
      {"not an object", "[]"},
      {"too deep", "{\"X\": " + Nested(600) + "}"},
      {"removed", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(mainPath(), start);
    auto store = sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
    // The map has to be in memory before the file is spoiled, as it is the only source left for
    // de_DE.
    ASSERT_EQ(store->Locale(), "de_DE");
    if (c.now == "<none>")
      ::unlink(mainPath().c_str());
    else
      WriteFile(mainPath(), c.now);
    store->SetIAMTokens("Bearer new", "r-new");
    EXPECT_EQ(ReadJSON(mainPath()), want);
  }
}

// The Cloud Foundry file gets the same treatment.
TEST_F(HostileFileTest, CloudFoundryTokenWriteKeepsChangesMadeSinceTheLoad) {
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "AccessToken": "bearer old", "RefreshToken": "r", "Target": "a"})");
  auto store = sdk::config::NewCoreConfigFromPath(cfPath(), mainPath(), sdk::plugin::configurationErrorHandler);
  // Reading the token loads the file while Target is still "a". The later "b" can reach the final
  // file only if the token write reads the file again.
  ASSERT_EQ(store->GetCFConfig().UAAToken(), "bearer old");
  WriteFile(cfPath(), R"({"ConfigVersion": 3, "AccessToken": "bearer old", "RefreshToken": "r", "Target": "b"})");
  store->GetCFConfig().SetUAATokens("bearer new", "r2");
  auto doc = ReadJSON(cfPath());
  EXPECT_EQ(doc["Target"], "b");
  EXPECT_EQ(doc["AccessToken"], "bearer new");
  EXPECT_EQ(doc["RefreshToken"], "r2");
}

}  // namespace
