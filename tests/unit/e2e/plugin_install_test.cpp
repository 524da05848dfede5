// Installing, listing, updating and uninstalling the plug-in through the
// development host, with the emulator serving the plug-in repository from a
// folder: the whole update cycle offline, and the executables and downloads
// that are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "filters_support.h"
#include "host_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Starts and ends with a blank line. The tests use starts_with, so the notice has to come before
// the command's own output.
const std::string kNotice =
    "\nPlugin version 0.5.3 is now available. To update run: zoltcloud plugin update kantile\n\n";

// Masks the file type away and keeps the permission bits: 0100700 becomes 0700. A file that cannot
// be examined gives 0, which never equals an expected 0700.
unsigned Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lays the file out as repo/version/orbisel, for example repo/0.5.3/orbisel. A test can call it
// again while the host is up to make a new release appear; publishing the same version twice
// replaces the file.
void Publish(const fs::path& repo, const std::string& version, const std::string& executable) {
  fs::create_directories(repo / version);
  fs::copy_file(executable, repo / version / "orbisel", fs::copy_options::overwrite_existing);
}

// An executable file holding `content`.
std::string WriteExecutable(const std::string& path, const std::string& content) {
  // The unnamed stream is closed at the end of this statement, so the content is written out and
  // no write handle is left when the file is executed.
  std::ofstream(path) << content;
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The interpreter line is what lets the system start the file; the "not a program" case below
// leaves it out on purpose.
std::string WriteScript(const std::string& path, const std::string& body) {
  return WriteExecutable(path, "#!/bin/sh\n" + body);
}

// A host whose plug-in is found as a user's would be: no ORBISEL_PLUGIN, so
// the installed plug-in runs, else the one beside the host. The emulator
// serves the repository folder `repo`, which starts with 0.5.2 published.
class PluginCommands : public ::testing::Test {
 protected:
  // Publishes first and starts the emulator second, so the repository folder is in place from the
  // beginning. The listing address can be set only afterwards, because it is built from the URL of
  // the running emulator.
  std::unique_ptr<Host> Start(std::vector<std::string> emulatorArgs = {}) {
    Publish(repo_, "0.5.2", ORBISEL_BINARY);
    emulatorArgs.insert(emulatorArgs.end(), {"--plugin-repo", repo_.string()});
    auto host = std::make_unique<Host>(emulatorArgs);
    listing_ = LocalhostURL(host->Emulator().URL()) + "/hv/list/kantile";
    return host;
  }

  // emplace does not overwrite, so a value given in `extra` wins over the two defaults added here.
  std::map<std::string, std::string> Env(std::map<std::string, std::string> extra = {}) const {
    // This marker value asks for the variable to be absent, so that a plug-in set in the
    // developer's own environment is not picked up. The hex escape ends before the "u", which is
    // no hex digit.
    extra.emplace("ORBISEL_PLUGIN", "\x01unset");
    extra.emplace("ORBISEL_PLUGIN_LISTING_URL", listing_);
    return extra;
  }

  ProcessResult Zolt(const Host& host, const std::vector<std::string>& args) const { return host.Zolt(args, Env()); }

  static std::string Installed(const Host& host) { return host.ConfigHome() + "/plugins/orbisel/orbisel"; }

  // The update check asks the listing at the next command.
  static void ExpireUpdateCheck(const Host& host) {
    // Dates the last check 7 * 3600 = 25200 seconds back, that is seven hours.
    WritePluginConfig(host.ConfigHome(), {{"latest-prod-version-checked", TimeAgo(7 * 3600)}});
  }

  static JSON MetadataCache(const Host& host) {
    // Parsing without exceptions: a broken cache gives a discarded value instead of a parse error.
    return JSON::parse(ReadText(host.ConfigHome() + "/plugin-metadata-cache.json"), nullptr, false);
  }

  // Files of an install that did not finish.
  static std::vector<std::string> Leftovers(const Host& host) {
    // Unfinished installs are recognised by a leading dot in the name. With the error code passed
    // in, a missing plugins folder gives an empty list and not an exception.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(host.ConfigHome() + "/plugins", ec)) {
      if (e.path().filename().string().starts_with(".")) out.push_back(e.path().string());
    }
    return out;
  }

  // Must stay declared before repo_, whose initialiser uses its path; members are initialised in
  // the order of their declaration.
  testsupport::TempDir dir_;
  fs::path repo_ = fs::path(dir_.path()) / "repo";
  std::string listing_;
};

// One long story on a single host: each part relies on the files, the cache and the time of the
// last check left by the parts before it.
TEST_F(PluginCommands, UpdateCycleFromInstallToTheNoticeGoingAway) {
  auto host = Start();
  // The plug-in in the folder of the host's own program, which the host falls back to when none is
  // installed.
  const std::string beside = fs::path(ZOLTCLOUD_BINARY).parent_path() / "orbisel";

  auto r = Zolt(*host, {"plugin", "list"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("No plug-in is installed."), std::string::npos) << r.out;

  r = Zolt(*host, {"plugin", "install", ORBISEL_BINARY});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Plug-in orbisel 0.5.2 was installed into " + host->ConfigHome() + "/plugins/orbisel.\n"),
            std::string::npos)
      << r.out;
  // Compares the contents byte for byte, so a truncated or altered copy is noticed.
  EXPECT_EQ(ReadText(Installed(*host)), ReadText(ORBISEL_BINARY));
  EXPECT_EQ(Mode(Installed(*host)), 0700u);
  EXPECT_TRUE(fs::exists(PluginConfigPath(host->ConfigHome()))) << "the plug-in's own configuration stays";
  // The host now runs the installed copy, and its cache says so.
  EXPECT_EQ(MetadataCache(*host)["plugin"], Installed(*host));

  r = Zolt(*host, {"plugin", "list"});
  // The line break in front ties the match to the start of a table row.
  EXPECT_NE(r.out.find("\norbisel   0.5.2\n"), std::string::npos) << r.out;

  // Nothing newer is published yet.
  ExpireUpdateCheck(*host);
  r = Zolt(*host, {"catalog", "list"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Output that begins with the table header has no notice ahead of it.
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
  // The command is given "kantile", while the installed folder and the messages say "orbisel";
  // further down the second name is tried as well.
  r = Zolt(*host, {"plugin", "update", "kantile"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Plug-in orbisel 0.5.2 is the latest version.\n"), std::string::npos) << r.out;

  // A newer version appears in the repository: commands show the notice.
  Publish(repo_, "0.5.3", ORBISEL_NEXT_BINARY);
  // Without this the check made a moment ago would still count as recent, and the new release
  // would not be noticed yet.
  ExpireUpdateCheck(*host);
  r = Zolt(*host, {"catalog", "list"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.starts_with(kNotice)) << r.out;

  // Only the production repository is served.
  r = Zolt(*host, {"plugin", "update", "kantile", "-r", "stage"});
  // The refused update must leave 0.5.2 in place, as the next update reports going from 0.5.2 to
  // 0.5.3.
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("The development host serves only the production plug-in repository"), std::string::npos)
      << r.err;

  r = Zolt(*host, {"plugin", "update", "kantile"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Plug-in orbisel was updated from 0.5.2 to 0.5.3.\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadText(Installed(*host)), ReadText(ORBISEL_NEXT_BINARY));
  EXPECT_EQ(Mode(Installed(*host)), 0700u);
  // The cached metadata must be that of the new file: 3 is the last part of 0.5.3.
  EXPECT_EQ(MetadataCache(*host)["metadata"]["Version"]["Build"], 3);
  EXPECT_TRUE(Leftovers(*host).empty());

  // The notice is gone, also after the next look at the listing.
  r = Zolt(*host, {"catalog", "list"});
  // The check is not expired before this command, so the notice has to vanish through the update
  // itself; the second listing repeats this with a fresh look at the repository.
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
  ExpireUpdateCheck(*host);
  r = Zolt(*host, {"catalog", "list"});
  EXPECT_TRUE(r.out.starts_with("Name")) << r.out;
  r = Zolt(*host, {"plugin", "list"});
  EXPECT_NE(r.out.find("\norbisel   0.5.3\n"), std::string::npos) << r.out;
  // The installed name is accepted too.
  r = Zolt(*host, {"plugin", "update", "orbisel"});
  EXPECT_NE(r.out.find("Plug-in orbisel 0.5.3 is the latest version.\n"), std::string::npos) << Describe(r);

  r = Zolt(*host, {"plugin", "uninstall", "orbisel"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The whole folder goes, not just the executable in it.
  EXPECT_FALSE(fs::exists(host->ConfigHome() + "/plugins/orbisel"));
  EXPECT_EQ(MetadataCache(*host)["plugin"], beside) << "the host runs the plug-in beside it again";
  r = Zolt(*host, {"plugin", "uninstall", "orbisel"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("Plug-in 'orbisel' is not installed."), std::string::npos) << r.err;
}

// Each source is shown to win while the weaker ones are still present: the setting over the login
// address, then the environment over the setting. Clearing the setting at the end brings the login
// address back.
TEST_F(PluginCommands, TheRepositoryIsTheEnvironmentsThenTheSettingThenTheLogin) {
  auto host = Start();
  ASSERT_EQ(Zolt(*host, {"plugin", "install", ORBISEL_BINARY}).status, 0);
  const std::string login = LocalhostURL(host->Emulator().URL());
  // A loopback address where no server is expected to answer, so that an update which really uses
  // it fails.
  const std::string nowhere = "https://127.0.0.1:9";

  auto r = Zolt(*host, {"config", "--plugin-repo", nowhere});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Plug-in repository: " + nowhere + "\n"), std::string::npos) << r.out;
  r = Zolt(*host, {"plugin", "update", "kantile"});
  // The failure is the proof that the setting was used, because the login address would have
  // answered.
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.out.find("in " + nowhere + "..."), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("The plug-in repository could not be read"), std::string::npos) << r.err;

  // The dead address is still set, so success shows that the environment goes first. The slash
  // added to the address is missing from the expected output, so it must be stripped. Calls the
  // host directly because the helper takes no extra environment.
  r = host->Zolt({"plugin", "update", "kantile"}, Env({{"ZOLTCLOUD_PLUGIN_REPO", login + "/"}}));
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("in " + login + "..."), std::string::npos) << r.out;

  ASSERT_EQ(Zolt(*host, {"config", "--plugin-repo", "CLEAR"}).status, 0);
  r = Zolt(*host, {"plugin", "update", "kantile"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("in " + login + "..."), std::string::npos) << r.out;
}

TEST_F(PluginCommands, ListingsThatCannotServeAnUpdate) {
  // The fixed listing of --plugin-versions gives no addresses: enough to say
  // that nothing is newer than the plug-in the host runs (the one beside it).
  struct Case {
    std::string versions;
    int status;
    std::string text;
  } cases[] = {
      {"0.5.2", 0, "Plug-in orbisel 0.5.2 is the latest version.\n"},
      {"0.5.2,0.6.0", 1, "The plug-in repository gives no usable address for kantile 0.6.0 ('')"},
      {"", 1, "cannot be used: it lists no version"},
      {"0.6", 1, "cannot be used: its newest entry has no valid version"},
  };
  for (const auto& c : cases) {
    // Built without Start, so this host gets a fixed list of versions in place of the repository
    // folder.
    Host host({"--plugin-versions", c.versions});
    auto r = Zolt(host, {"plugin", "update", "kantile"});
    EXPECT_EQ(r.status, c.status) << c.versions << ": " << Describe(r);
    // The "latest version" answer is a success and goes to standard output; the refusals go to
    // standard error.
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.text), std::string::npos) << c.versions << ": " << Describe(r);
    // Holds for the successful row too: finding nothing newer must not install a copy.
    EXPECT_FALSE(fs::exists(host.ConfigHome() + "/plugins/orbisel/orbisel")) << c.versions;
  }
}

TEST_F(PluginCommands, BadExecutablesAreRefusedAndTheInstalledVersionStays) {
  auto host = Start();
  ASSERT_EQ(Zolt(*host, {"plugin", "install", ORBISEL_BINARY}).status, 0);
  // The first half of a shell pipeline that prints the real metadata for sed to damage in one
  // spot. In the "unsafe name" case the name becomes "../x", which as a folder name would lead out
  // of the plugins folder.
  const std::string metadata = "'" ORBISEL_BINARY "' SendMetadata | ";
  const std::string fifo = host->TempPath("fifo");
  // Opening a FIFO for reading waits for a writer, so the command has to look at the file type
  // first or it would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string path;
    std::string message;
  } cases[] = {
      {"missing", host->TempPath("none"), "cannot read"},
      {"a folder", host->ConfigHome(), "is not a file"},
      {"a FIFO", fifo, "is not a file"},
      // Text without an interpreter line cannot be executed at all.
      {"not a program", WriteExecutable(host->TempPath("text"), "hello\n"),
       "it could not be started (Exec format error)"},
      {"fails", WriteScript(host->TempPath("fails"), "exit 3\n"),
       "asked for its hand-shake (SendMetadata), it ended with status 3"},
      {"not JSON", WriteScript(host->TempPath("words"), "echo '{\"Name\": orbisel'\n"),
       "its hand-shake (SendMetadata) is not valid JSON"},
      {"unsafe name",
       WriteScript(host->TempPath("name"), metadata + "sed 's/\"Name\":\"orbisel\"/\"Name\":\"..\\/x\"/'\n"),
       "its metadata names no valid plug-in name"},
      {"no version", WriteScript(host->TempPath("version"), metadata + "sed 's/\"Version\"/\"Other\"/'\n"),
       "its metadata holds no valid version"},
      {"no commands",
       WriteScript(host->TempPath("cmds"),
                   "echo '{\"Name\":\"orbisel\",\"Version\":{\"Major\":1,\"Minor\":0,\"Build\":0}}'\n"),
       "its metadata lists no commands"},
  };
  for (const auto& c : cases) {
    auto r = Zolt(*host, {"plugin", "install", c.path});
    EXPECT_EQ(r.status, 1) << c.name << ": " << Describe(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // Checked after each case, since all of them run against the same installation.
    EXPECT_EQ(ReadText(Installed(*host)), ReadText(ORBISEL_BINARY)) << c.name;
    EXPECT_TRUE(Leftovers(*host).empty()) << c.name;
  }

  // A hand-shake that never ends is stopped after five seconds, with what it started.
  const std::string marker = host->TempPath("still-running");
  // The background child would create the marker after 8 seconds, while the script itself sleeps
  // for 30 and never answers.
  WriteScript(host->TempPath("slow"), "(sleep 8; touch '" + marker + "') &\nsleep 30\n");
  auto start = std::chrono::steady_clock::now();
  auto r = Zolt(*host, {"plugin", "install", host->TempPath("slow")});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("it did not answer the hand-shake (SendMetadata) within 5 seconds"), std::string::npos) << r.err;
  // Slightly below the limit of 5 seconds to allow for timer differences; the upper bound is far
  // below the script's 30 seconds.
  EXPECT_GE(seconds, 4.9);
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(ReadText(Installed(*host)), ReadText(ORBISEL_BINARY));
  // At least 4.9 seconds have passed already, and 4 more make 8.9, which is past the 8 seconds
  // after which a surviving child would have created the marker.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(marker)) << "the hand-shake's own children are stopped too";
}

// Each case breaks the update at a different point: the transfer, the size, the HTTP status, the
// hand-shake, or the version the file itself announces.
TEST_F(PluginCommands, BrokenDownloadsAreRefusedAndTheInstalledVersionStays) {
  struct Case {
    std::string name;
    std::vector<std::string> emulatorArgs;
    // The file published as "0.5.4" is the 0.5.3 program, which is how the last case gets its
    // mismatch.
    std::string publishAs;   // the folder the next version is published under
    std::string executable;  // "" = the next release
    std::string message;
  } cases[] = {
      {"cut off half-way", {"--fault", "/hv/download=reset"}, "0.5.3", "", "The download of orbisel 0.5.3 failed ("},
      {"shorter than listed", {"--fault", "/hv/download=truncated"}, "0.5.3", "", "The download of orbisel 0.5.3 has "},
      {"an error page", {"--fault", "/hv/download=html500"}, "0.5.3", "", "failed (status 500)"},
      {"not a plug-in", {}, "0.5.3", "script", "is not a plug-in: its hand-shake (SendMetadata) is not valid JSON"},
      {"another version", {}, "0.5.4", "", "announces orbisel 0.5.3 where the repository lists orbisel 0.5.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is shared by all cases, so the release of the previous one would still be on
    // offer. It must be emptied before Start, which publishes 0.5.2 anew.
    fs::remove_all(repo_);
    auto host = Start(c.emulatorArgs);
    // Installs from a local file, so the faults set on the download path do not disturb the
    // preparation.
    ASSERT_EQ(Zolt(*host, {"plugin", "install", ORBISEL_BINARY}).status, 0);
    std::string executable = c.executable.empty() ? std::string(ORBISEL_NEXT_BINARY)
                                                  : WriteScript(host->TempPath("script"), "echo 'not metadata'\n");
    Publish(repo_, c.publishAs, executable);
    auto r = Zolt(*host, {"plugin", "update", "kantile"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the installed version stays in place."), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(Installed(*host)), ReadText(ORBISEL_BINARY));
    EXPECT_TRUE(Leftovers(*host).empty());
    // The list must agree with the file on disk: a refused update may not change the recorded
    // version either.
    r = Zolt(*host, {"plugin", "list"});
    EXPECT_NE(r.out.find("\norbisel   0.5.2\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace e2e
