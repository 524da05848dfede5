// The development host on its own: sign-in, configuration edits, help, bad
// command lines, and how it finds and starts the plug-in.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_fixture.h"

namespace e2e {
namespace {

// Drives the host program as a child process and checks what it prints, its exit status and the
// files it leaves in its configuration home. Tests that need a session construct a Host, which
// starts an emulator and signs in; those about missing sessions and help run the binary directly
// with an empty home. The plug-in tests first use the real plug-in, through its metadata cache,
// and then replace it with a shell script that reports its environment and arguments. Changes made
// by one command are seen by the next through the configuration file, which the tests reread after
// each step.
TEST(HostLogin, WritesTheHostConfiguration) {
  // The empty group makes Host skip its target step, which is why the resource group's GUID is
  // expected to be empty below.
  Host host({}, "");
  JSON cfg = host.ConfigFile();
  ASSERT_TRUE(cfg.is_object());
  EXPECT_EQ(cfg["APIEndpoint"], host.Endpoint());
  EXPECT_EQ(cfg["IAMEndpoint"], host.Endpoint());
  EXPECT_EQ(cfg["CloudName"], "local");
  std::string token = cfg["IAMToken"].get<std::string>();
  EXPECT_TRUE(token.starts_with("Bearer ")) << token;
  // "Bearer " takes 7 characters, so a length above 20 means at least 14 characters of actual
  // token.
  EXPECT_GT(token.size(), 20u);
  EXPECT_FALSE(cfg["IAMRefreshToken"].get<std::string>().empty());
  EXPECT_EQ(cfg["Account"]["GUID"], "a1f5d0c2e3b4496887a6c5d4e3f2a1b0");
  EXPECT_EQ(cfg["ResourceGroup"]["GUID"], "");
  EXPECT_EQ(cfg["SDKVersion"], "0.3.0");

  struct stat st {};
  ASSERT_EQ(stat((host.ConfigHome() + "/config.json").c_str(), &st), 0);
  // st_mode also carries the file type; the mask leaves the permission bits. The file holds
  // tokens, so only its owner may read or write it, and the directory is closed to others as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(host.ConfigHome().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The access token is never echoed.
  auto r = host.Zolt({"login", "-a", host.Endpoint(), "--apikey", emutest::kAPIKey});
  EXPECT_EQ(r.status, 0) << Describe(r);
  // Read after the second login, so it is the token that this login stored. Dropping the 7
  // characters of "Bearer " lets the search also find a token printed without the prefix.
  std::string again = host.ConfigFile()["IAMToken"].get<std::string>().substr(7);
  EXPECT_EQ(r.out.find(again), std::string::npos);
}

TEST(HostLogin, RejectsBadInput) {
  Host host({}, "");
  // Status 2 stands for a command line that is wrong in itself, status 1 for a sign-in that was
  // tried and failed. The row with "extra" gives 2 although its key is bad too, so the arguments
  // are checked before the service is asked. The row without a key relies on Env() unsetting
  // ZOLTCLOUD_API_KEY.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
  } cases[] = {
      {{"login"}, 2, "an API endpoint is required"},
      {{"login", "-a"}, 2, "option -a needs a value"},
      {{"login", "-a", "ftp://localhost:1"}, 2, "is not an http:// or https:// URL"},
      {{"login", "-a", "https://localhost/a b"}, 2, "is not an http:// or https:// URL"},
      {{"login", "-a", host.Endpoint()}, 2, "an API key is required"},
      {{"login", "-a", host.Endpoint(), "--apikey", "wrong"}, 1, "Provided API key could not be found"},
      {{"login", "-a", host.Endpoint(), "--apikey", "k", "extra"}, 2, "unexpected argument 'extra'"},
      {{"login", "-a", "https://localhost:1", "--apikey", "k"}, 1, "Unable to authenticate"},
  };
  for (const auto& c : cases) {
    auto r = host.Zolt(c.args);
    EXPECT_EQ(r.status, c.status) << Describe(r);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << Describe(r);
  }
  // A failed sign-in leaves the earlier session alone.
  EXPECT_EQ(host.ConfigFile()["APIEndpoint"], host.Endpoint());
}

TEST(HostLogin, TakesTheKeyFromTheEnvironment) {
  Host host({}, "");
  // The extra entry replaces the unset marker that Env() has for this variable, and no --apikey is
  // given that could take its place.
  auto r = host.Zolt({"login", "-a", host.Endpoint()}, {{"ZOLTCLOUD_API_KEY", "emu-other-apikey"}});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // This GUID differs from the one the fixture's own key leads to, so the session can only have
  // come from the key in the environment.
  EXPECT_EQ(host.ConfigFile()["Account"]["GUID"], "b7e6d5c4b3a2419080f7e6d5c4b3a2f1");
}

TEST(HostSettings, TargetAndConfigWriteTheirKeys) {
  Host host({}, "");
  // The Host was built without a group, so the group found afterwards is this command's work. It
  // is given by name, and the stored GUID shows that the name was resolved.
  auto r = host.Zolt({"target", "-g", "Default"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(host.ConfigFile()["ResourceGroup"]["Name"], "Default");
  EXPECT_EQ(host.ConfigFile()["ResourceGroup"]["GUID"], kGroup);

  // Covers both ways of giving a value, as a separate word and after an equals sign.
  r = host.Zolt({"config", "--locale", "fr_FR", "--trace", "false", "--color=true"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON cfg = host.ConfigFile();
  EXPECT_EQ(cfg["Locale"], "fr_FR");
  // The settings are kept as strings, not as JSON booleans; comparing with false or true without
  // quotes would fail.
  EXPECT_EQ(cfg["Trace"], "false");
  EXPECT_EQ(cfg["ColorEnabled"], "true");
  // CLEAR empties the value but keeps the key, so the file then holds "" for the locale.
  r = host.Zolt({"config", "--locale", "CLEAR"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(host.ConfigFile()["Locale"], "");
  // Tokens survive the edits.
  EXPECT_TRUE(host.ConfigFile()["IAMToken"].get<std::string>().starts_with("Bearer "));

  // Command lines that must be refused with status 2. They include an empty group name and one
  // containing a line break, neither of which may reach the configuration.
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } bad[] = {
      {{"config", "--locale", "xx_XX"}, "unsupported locale 'xx_XX'"},
      {{"config", "--color", "maybe"}, "--color wants true, false or CLEAR"},
      {{"config", "--trace", ""}, "--trace wants"},
      {{"config", "--bogus"}, "unexpected argument '--bogus'"},
      {{"target", "-g", ""}, "non-empty name or ID"},
      {{"target", "-g", "a\nb"}, "non-empty name or ID"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
  };
  for (const auto& c : bad) {
    auto res = host.Zolt(c.args);
    EXPECT_EQ(res.status, 2) << Describe(res);
    EXPECT_NE(res.err.find(c.text), std::string::npos) << Describe(res);
  }
  // The refused target commands above must not have replaced the group chosen at the start.
  EXPECT_EQ(host.ConfigFile()["ResourceGroup"]["Name"], "Default");
}

TEST(HostSettings, TargetNeedsASession) {
  testsupport::TempDir dir;
  // Runs the binary directly because a Host would sign in. The configuration directory does not
  // exist yet, and the status is 1 rather than 2 since the command line itself is valid.
  auto r = testsupport::RunProcess(ZOLTCLOUD_BINARY, {"target", "-g", "default"},
                                   {{"ZOLTCLOUD_CONFIG_HOME", dir.path() + "/cfg"}});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("Not logged in"), std::string::npos) << Describe(r);
}

TEST(HostHelp, EveryCommandHasHelp) {
  testsupport::TempDir dir;
  // Neither an emulator nor a session is set up, so help has to work without them.
  std::map<std::string, std::string> env = {{"ZOLTCLOUD_CONFIG_HOME", dir.path()}};
  // Help is a success and goes to stdout, even when no command is given. The plugin rows show that
  // "update" and "help plugin" share the usage text of install.
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{}, "Usage: zoltcloud COMMAND"},
      {{"--help"}, "Usage: zoltcloud COMMAND"},
      {{"help", "login"}, "Usage: zoltcloud login -a ENDPOINT"},
      {{"login", "--help"}, "Usage: zoltcloud login -a ENDPOINT"},
      {{"target", "-h"}, "Usage: zoltcloud target"},
      {{"config", "--help"}, "Usage: zoltcloud config"},
      {{"plugin", "update", "--help"}, "Usage: zoltcloud plugin install PATH"},
      {{"help", "plugin"}, "Usage: zoltcloud plugin install PATH"},
  };
  for (const auto& c : cases) {
    auto r = testsupport::RunProcess(ZOLTCLOUD_BINARY, c.args, env);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find(c.text), std::string::npos) << Describe(r);
  }
  // Help never writes a configuration file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/config.json"));
}

TEST(HostPlugin, PassesTheExitStatusAndCachesMetadata) {
  Host host;
  // The words "offering lsit" reach the plug-in as namespace "catalog offering"
  // and the argument lsit.
  auto r = host.Catalog({"offering", "lsit"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.err.find("Command not found: 'zoltcloud catalog offering lsit'"), std::string::npos) << Describe(r);

  r = host.Catalog({"list", "--bogus"});  // the plug-in's parser rejects the flag
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("flag provided but not defined: -bogus"), std::string::npos) << Describe(r);
  r = host.Catalog({"get"});  // plain failure
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("If not targeting the public catalog, you must provide the --catalog flag"), std::string::npos)
      << Describe(r);

  // The metadata is cached beside the configuration, keyed by the binary.
  JSON cache = JSON::parse(std::ifstream(host.ConfigHome() + "/plugin-metadata-cache.json"), nullptr, false);
  ASSERT_TRUE(cache.is_object());
  EXPECT_EQ(cache["plugin"], ORBISEL_BINARY);
  EXPECT_EQ(cache["metadata"]["Name"], "orbisel");

  // A stale or broken cache is replaced rather than trusted.
  std::ofstream(host.ConfigHome() + "/plugin-metadata-cache.json") << "{not json";
  r = host.Catalog({"offering", "lsit"});
  EXPECT_NE(r.err.find("Command not found: 'zoltcloud catalog offering lsit'"), std::string::npos) << Describe(r);
  cache = JSON::parse(std::ifstream(host.ConfigHome() + "/plugin-metadata-cache.json"), nullptr, false);
  // Parsing the broken text would give a discarded value, so an object here proves that the file
  // was written again.
  EXPECT_TRUE(cache.is_object());
}

TEST(HostPlugin, AnUnusableMetadataCacheIsIgnoredAndRebuilt) {
  Host host;
  const std::string path = host.ConfigHome() + "/plugin-metadata-cache.json";
  // Run once so that the cache exists; its content then serves as the reference for the damaged
  // variants.
  ASSERT_EQ(host.Catalog({"list"}).status, 0);
  const JSON good = JSON::parse(std::ifstream(path), nullptr, false);
  ASSERT_TRUE(good.is_object());
  // Members of the wrong kind, missing ones, metadata that no plug-in answers.
  const std::vector<std::pair<std::string, JSON>> damages = {
      {"mtime", "x"},
      {"plugin", 5},
      {"size", nullptr},
      {"metadata", JSON::array()},
      {"metadata", {{"Name", 5}}},
      {"metadata", {{"Name", "orbisel"}}},
  };
  for (const auto& [key, value] : damages) {
    // Starts from the intact copy in every round, so exactly one member is damaged at a time and a
    // failure can be traced to it.
    JSON damaged = good;
    damaged[key] = value;
    std::ofstream(path) << damaged.dump();
    auto r = host.Catalog({"list"});
    EXPECT_EQ(r.status, 0) << key << "=" << value.dump() << ": " << Describe(r);
    EXPECT_NE(r.out.find("Dev Catalog"), std::string::npos) << key << ": " << Describe(r);
    // Compares the whole document, including the size and time entries, so the plug-in binary must
    // not change while the test runs.
    EXPECT_EQ(JSON::parse(std::ifstream(path), nullptr, false), good) << key << ": the cache is made again";
  }
  // Valid JSON that lacks what a cache needs. The last text names the right plug-in but nothing
  // else, so a matching path alone must not be enough.
  for (const std::string text : {"[]", "{}", "{\"plugin\": \"" ORBISEL_BINARY "\"}"}) {
    std::ofstream(path) << text;
    auto r = host.Catalog({"list"});
    EXPECT_EQ(r.status, 0) << text << ": " << Describe(r);
    EXPECT_EQ(JSON::parse(std::ifstream(path), nullptr, false), good) << text;
  }
}

// A stand-in plug-in that answers the hand-shake with the real plug-in's
// metadata and otherwise reports what it was started with.
TEST(HostPlugin, StartsThePluginWithNamespaceAndWords) {
  Host host;
  std::string script = host.TempPath("fake-plugin.sh");
  {
    // The inner block closes the stream before the script is started. Its text is then fully
    // written, and the system does not refuse to run it as a file still open for writing.
    std::ofstream out(script);
    // The metadata request goes to the real plug-in because the host needs the true list of
    // namespaces to split the words. Any other call prints one argument per line, which keeps "a
    // b" recognizable as a single argument, and ends with 7, a status unlikely to arise by
    // accident.
    out << "#!/bin/sh\n"
           "if [ \"$1\" = SendMetadata ]; then exec '" ORBISEL_BINARY "' SendMetadata; fi\n"
           "echo \"cli=$ZOLTCLOUD_CLI\"\n"
           "echo \"ns=$ZOLTCLOUD_PLUGIN_NAMESPACE\"\n"
           "for a in \"$@\"; do echo \"arg=$a\"; done\n"
           "exit 7\n";
  }
  // A file made by a stream has no execute permission, so it must be added before the host can
  // start the script.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // For "catalog offering list --catalog" and "a b", the first two words form the namespace
  // "catalog offering" and the other three become arguments. When only namespace words are given,
  // the plug-in is started without arguments.
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"catalog", "list"}, "cli=zoltcloud\nns=catalog\narg=list\n"},
      {{"catalog", "offering", "list", "--catalog", "a b"},
       "cli=zoltcloud\nns=catalog offering\narg=list\narg=--catalog\narg=a b\n"},
      // A flag ends the namespace words, even when a namespace name follows.
      {{"catalog", "--output", "filter"}, "cli=zoltcloud\nns=catalog\narg=--output\narg=filter\n"},
      {{"catalog", "filter"}, "cli=zoltcloud\nns=catalog filter\n"},
      {{"catalog"}, "cli=zoltcloud\nns=catalog\n"},
      // Completion leaves the word being typed to the plug-in.
      {{"__complete", "catalog", "offering"}, "cli=zoltcloud\nns=catalog\narg=SendCompletion\narg=offering\n"},
      {{"__complete", "catalog", "offering", "li"},
       "cli=zoltcloud\nns=catalog offering\narg=SendCompletion\narg=li\n"},
  };
  for (const auto& c : cases) {
    // The stale namespace stands for a value inherited from the caller; the host has to overwrite
    // it, which the ns= line of the output reveals.
    auto r = host.Zolt(c.args, {{"ORBISEL_PLUGIN", script}, {"ZOLTCLOUD_PLUGIN_NAMESPACE", "stale"}});
    EXPECT_EQ(r.status, 7) << Describe(r);
    EXPECT_EQ(r.out, c.expected) << Describe(r);
  }
}

TEST(HostPlugin, MissingPluginIsAClearError) {
  Host host;
  // Two kinds of unusable path: one that does not exist and one that exists but is a directory. In
  // both cases the error must name the path.
  for (std::string path : {host.TempPath("nope"), host.ConfigHome()}) {
    auto r = host.Catalog({"list"}, {{"ORBISEL_PLUGIN", path}});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(path), std::string::npos) << Describe(r);
  }
}

TEST(HostPlugin, CompletesThroughThePlugin) {
  Host host;
  // The trailing empty string is the word being typed, so "offering" counts as complete and its
  // commands are suggested. A command of the outer catalog namespace, such as ktsearch, must not
  // appear.
  auto r = host.Zolt({"__complete", "catalog", "offering", ""});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("import-version"), std::string::npos) << Describe(r);
  EXPECT_EQ(r.out.find("ktsearch"), std::string::npos) << Describe(r);

  // One level up, both nested namespaces and plain commands are suggested.
  r = host.Zolt({"__complete", "catalog", ""});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("offering"), std::string::npos) << Describe(r);
  EXPECT_NE(r.out.find("ktsearch"), std::string::npos) << Describe(r);

  // A first word other than the plug-in's namespace is answered with the usage status 2.
  r = host.Zolt({"__complete", "other"});
  EXPECT_EQ(r.status, 2) << Describe(r);
}

}  // namespace
}  // namespace e2e
