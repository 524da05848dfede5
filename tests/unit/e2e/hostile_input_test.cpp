// Hostile and broken configuration files and hostile service text, through
// the real plug-in executable (and the development host): every case ends
// with the right result or a clear message and status 1, never a signal or a
// hang, and leaves alone the files it should not change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <utf8proc.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A byte a terminal acts on: C0 but the line feed, DEL, C1, no UTF-8, or an
// ESC that does not start one of the UI's own colour sequences; or a
// bidirectional control or invisible character.
bool HasControl(const std::string& s) {
  static const char* const kOwn[] = {"\x1b[0m",    "\x1b[1m",    "\x1b[36;1m", "\x1b[32;1m", "\x1b[31;1m",
                                     "\x1b[35;1m", "\x1b[33;1m", "\x1b[93;1m", "\x1b[33m"};
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b') {
      std::size_t own = 0;
      for (const char* seq : kOwn)
        if (std::string_view(s).substr(i).starts_with(seq)) own = std::strlen(seq);
      if (own == 0) return true;
      i += own;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) return true;
    if ((cp < 0x20 && cp != '\n') || (cp >= 0x7f && cp <= 0x9f)) return true;
    if (cp == 0x061c || cp == 0x200b || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
        cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff)
      return true;  // turns or hides text
    i += static_cast<std::size_t>(n);
  }
  return false;
}

// The plug-in run directly as the host starts it, with a configuration home
// of the test's own. `timeout` ends a run that hangs (status 124 or 137).
class PluginRun {
 public:
  PluginRun() { home_ = dir_.path() + "/config"; }
  const std::string& Home() const { return home_; }
  std::string Main() const { return home_ + "/config.json"; }
  std::string CF() const { return home_ + "/.cf/config.json"; }
  std::string Plugin() const { return home_ + "/plugins/orbisel/config.json"; }

  testsupport::ProcessResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"-s", "KILL", "20", ORBISEL_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = {
        {"ZOLTCLOUD_CONFIG_HOME", home_}, {"ZOLTCLOUD_PLUGIN_NAMESPACE", "catalog"}, {"ZOLTCLOUD_CLI", "zoltcloud"},
        {"ZOLTCLOUD_COLOR", "false"},     {"HOME", dir_.path()},
    };
    for (const char* name : {"ZOLTCLOUD_TRACE", "HALVANE_TRACE", "KANTILE_ENDPOINT", "IAM_ENDPOINT", "LANG", "LC_ALL"})
      env[name] = "\x01unset";
    return testsupport::RunProcess("/usr/bin/timeout", all, env);
  }

 private:
  testsupport::TempDir dir_;
  std::string home_;
};

const std::string kSecret = "eyJhbGciOiJSUzI1NiJ9.c2VjcmV0LXBheWxvYWQ";

// A main file of a signed-in user: SDKVersion names the main file's endpoint,
// so the Cloud Foundry file is only read when that key is missing.
std::string MainFile(const std::string& extra = "") {
  return R"({"APIEndpoint": "https://127.0.0.1:1", "IAMEndpoint": "https://127.0.0.1:1", "IAMToken": "Bearer )" +
         kSecret + R"(", "IAMRefreshToken": "r", "SDKVersion": "0.3.0", "CloudName": "staging")" + extra + "}";
}

TEST(HostileConfiguration, BrokenFilesEndWithAMessageAndStatusOne) {
  enum File { kMain, kCF, kPlugin };
  struct Case {
    const char* name;
    File file;
    std::string content;  // "<fifo>" makes a FIFO, "<dir>" a directory
    std::string mentions;
  };
  const Case cases[] = {
      {"main file cut inside the token", kMain, MainFile().substr(0, 120), "invalid JSON at line 1, column"},
      {"main file number out of range", kMain, MainFile(R"(, "HTTPTimeout": 1e400)"), "number out of range"},
      {"main file nested 100000 levels", kMain, MainFile(", \"X\": " + Nested(100000)), "nested deeper than 512"},
      {"main file is a FIFO", kMain, "<fifo>", "not a regular file"},
      {"Cloud Foundry file broken", kCF, "{\"ConfigVersion\": 3, \"AccessToken\": \"" + kSecret, "invalid JSON"},
      {"Cloud Foundry file is a FIFO", kCF, "<fifo>", "not a regular file"},
      {"plug-in file not JSON", kPlugin, "{not json", "invalid JSON at line 1, column 3"},
      {"plug-in file number out of range", kPlugin, R"({"latest-prod-version-checked": 1e400})", "number out of range"},
      {"plug-in file nested 100000 levels", kPlugin, "{\"x\": " + Nested(100000) + "}", "nested deeper than 512"},
      {"plug-in file is a FIFO", kPlugin, "<fifo>", "not a regular file"},
      {"plug-in file is a directory", kPlugin, "<dir>", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginRun run;
    // Without SDKVersion the endpoint comes from the Cloud Foundry file.
    Write(run.Main(), c.file == kCF ? R"({"IAMToken": "Bearer x", "IAMRefreshToken": "r"})" : MainFile());
    const std::string path = c.file == kMain ? run.Main() : c.file == kCF ? run.CF() : run.Plugin();
    if (c.content == "<fifo>") {
      fs::remove(path);
      fs::create_directories(fs::path(path).parent_path());
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.content == "<dir>") {
      fs::create_directories(path);
    } else {
      Write(path, c.content);
    }
    const auto before = fs::status(path).type();
    for (const auto& args : {std::vector<std::string>{"list"}, std::vector<std::string>{"get", "--catalog", "x"}}) {
      auto r = run.Run(args);
      const std::string all = r.out + r.err;
      EXPECT_EQ(r.status, 1) << Describe(r);
      EXPECT_NE(all.find(c.mentions), std::string::npos) << Describe(r);
      EXPECT_NE(all.find(path), std::string::npos) << Describe(r);
      EXPECT_EQ(all.find("eyJhbGci"), std::string::npos) << "the token must not be quoted\n" << Describe(r);
      EXPECT_FALSE(HasControl(all)) << Describe(r);
    }
    EXPECT_EQ(fs::status(path).type(), before);
    if (before == fs::file_type::regular) {
      EXPECT_EQ(Read(path), c.content) << "the file must stay as it was";
    }
  }
}

// A catalog label from the service holds terminal sequences (any member of
// the account can create one): tables and trees show them as escapes, JSON
// keeps the exact text.
TEST(HostileServiceText, TablesAndTreesShowControlsAsEscapes) {
  Host host;
  // The colour sequence is one the UI itself writes: from the service it is
  // escaped all the same. (C1 characters do not survive the emulator.)
  // A right-to-left override and a zero-width space would make the name read
  // other than it is stored.
  const std::string label = "x\x1b]0;T\a\x1b[2J\x1b[36;1mY\rZ\u202e\u200bexe.txt";
  const std::string shown = "x\\x1b]0;T\\x07\\x1b[2J\\x1b[36;1mY\\x0dZ\\u202e\\u200bexe.txt";
  auto r = host.Catalog({"create", "--name", label, "--description", "d\x1b[5m"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_FALSE(HasControl(r.out + r.err)) << Describe(r);

  r = host.Catalog({"list", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  std::string id;
  for (const auto& c : JSON::parse(r.out))
    if (c["label"] == label) id = c["id"];
  ASSERT_FALSE(id.empty()) << "JSON keeps the exact label\n" << r.out;

  for (bool color : {false, true}) {
    SCOPED_TRACE(color ? "colours on" : "colours off");
    const std::map<std::string, std::string> env = {{"ZOLTCLOUD_COLOR", color ? "true" : "false"}};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 std::vector<std::string>{"get", "--catalog", id},
                                                 std::vector<std::string>{"get", "--catalog", "nothing-like-it"}}) {
      r = host.Catalog(args, env);
      EXPECT_FALSE(HasControl(r.out + r.err)) << Describe(r);
      if (args[0] == "list" || args[2] == id) {
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_NE(r.out.find(shown), std::string::npos) << Describe(r);
      }
    }
  }
  r = host.Catalog({"list"});
  EXPECT_NE(r.out.find("d\\x1b[5m"), std::string::npos) << Describe(r);
}

void SetAge(const std::string& path, int seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ::utimes(path.c_str(), times);
}

// The host changes its configuration (`config --locale`) while the plug-in
// waits for the token service: the plug-in's token write keeps the change.
// The token service here passes the refresh on to the emulator and runs the
// host before it answers, so the change always falls inside the refresh.
TEST(HostAndPlugin, TokenRefreshKeepsAChangeTheHostMadeMeanwhile) {
  // The refreshed token must outlive the host's run inside the refresh, also
  // in a slow (sanitizer) build, or the command refreshes a second time.
  Host host({"--token-lifetime", "4"});
  const std::string stale = host.ConfigHome() + "/config.json.tmp-Ab12Cd";
  Write(stale, "{\"IAMRefreshToken\": \"leaked\"}");
  SetAge(stale, 300);
  const JSON before = host.ConfigFile();
  ASSERT_EQ(before["Locale"], "");

  std::atomic<int> hostStatus{-1};
  std::atomic<int> refreshes{0};
  httplib::Server iam;
  iam.set_keep_alive_max_count(1);
  iam.Post("/identity/token", [&](const httplib::Request& req, httplib::Response& res) {
    auto client = host.Emulator().Client();
    httplib::Headers headers = {{"Authorization", req.get_header_value("Authorization")}};
    auto answer = client->Post("/identity/token", headers, req.body, "application/x-www-form-urlencoded");
    hostStatus = host.Zolt({"config", "--locale", "fr_FR"}).status;
    ++refreshes;
    if (!answer) {
      res.status = 502;
      return;
    }
    res.status = answer->status;
    res.set_content(answer->body, "application/json");
  });
  const int port = iam.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { iam.listen_after_bind(); });
  for (int i = 0; i < 5000 && !iam.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::this_thread::sleep_for(std::chrono::milliseconds(5100));  // the access token expires
  auto r = host.Catalog({"list", "--output", "json"}, {{"IAM_ENDPOINT", "http://127.0.0.1:" + std::to_string(port)}});
  iam.stop();
  serving.join();

  ASSERT_EQ(refreshes.load(), 1) << Describe(r);
  EXPECT_EQ(hostStatus.load(), 0);
  EXPECT_EQ(r.status, 0) << Describe(r);
  const JSON after = host.ConfigFile();
  EXPECT_EQ(after["Locale"], "fr_FR") << after.dump(2);
  EXPECT_NE(after["IAMToken"], before["IAMToken"]);
  EXPECT_NE(after["IAMRefreshToken"], before["IAMRefreshToken"]);
  EXPECT_EQ(after["ResourceGroup"]["GUID"], kGroup);
  EXPECT_FALSE(fs::exists(stale)) << "a temporary file of a killed save is removed by the next save";
  for (const auto& e : fs::directory_iterator(host.ConfigHome()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace e2e
