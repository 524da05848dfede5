// What a user meets in the development host beyond signing in: resource
// groups, the colour setting handed to the plug-in, the plug-in's version.
#include "host_fixture.h"

namespace e2e {
namespace {

TEST(HostResourceGroups, ListsTheGroupsOfTheAccount) {
  Host host({}, "");
  // The rows are matched as exact text up to the line feed, so column widths count too: the ID
  // column is the 32 characters of an ID and three spaces, and a change of padding fails here.
  auto r = host.Zolt({"resource", "groups"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Name       ID                                 Default Group   State\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Default    " + std::string(kGroup) + "   true            ACTIVE\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dev-team   9e8d7c6b5a4f4e3d2c1b0a9f8e7d6c5b   false           ACTIVE\n"), std::string::npos)
      << r.out;

  // A command line that cannot be parsed ends with 2. `login -sso` ends with 1 instead, and its
  // message has to name the `--apikey KEY` form.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
  } bad[] = {
      {{"resource"}, 2, "resource wants a sub-command: groups"},
      {{"resource", "group"}, 2, "unknown sub-command 'group'"},
      {{"resource", "groups", "x"}, 2, "unexpected argument 'x'"},
      {{"login", "-sso"}, 1, "--apikey KEY"},
  };
  for (const auto& c : bad) {
    auto res = host.Zolt(c.args);
    EXPECT_EQ(res.status, c.status) << Describe(res);
    EXPECT_NE(res.err.find(c.text), std::string::npos) << Describe(res);
  }
}

TEST(HostResourceGroups, TargetTakesOnlyAGroupThatExists) {
  Host host({}, "");
  struct Case {
    const char* given;
    const char* id;
    const char* name;
  } cases[] = {
      {"dev-team", "9e8d7c6b5a4f4e3d2c1b0a9f8e7d6c5b", "dev-team"},
      {kGroup, kGroup, "Default"},
      {"Default", kGroup, "Default"},
  };
  // The rows share one host and each run overwrites the saved target. The last row must leave
  // Default, because the check after the failed `target` below expects to find it still there.
  for (const auto& c : cases) {
    auto r = host.Zolt({"target", "-g", c.given});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(host.ConfigFile()["ResourceGroup"]["GUID"], c.id) << c.given;
    EXPECT_EQ(host.ConfigFile()["ResourceGroup"]["Name"], c.name) << c.given;
  }
  auto r = host.Zolt({"target", "-g", "no-such-group"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("Resource group 'no-such-group' was not found"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find("zoltcloud resource groups"), std::string::npos) << Describe(r);
  EXPECT_EQ(host.ConfigFile()["ResourceGroup"]["Name"], "Default") << "the targeted group stays";
}

TEST(HostColor, TheHostSettingReachesThePluginUnlessTheEnvironmentChooses) {
  Host host;
  // The escape ends after 01 because `u` is no hex digit, so the value is the byte 0x01 followed
  // by "unset".
  const std::map<std::string, std::string> unset = {{"ZOLTCLOUD_COLOR", "\x01unset"}};
  // Any ESC [ in standard output counts as coloured. The status is checked with EXPECT because
  // ASSERT cannot be used in a lambda that returns a value.
  auto coloured = [&](std::map<std::string, std::string> env) {
    auto r = host.Catalog({"list"}, std::move(env));
    EXPECT_EQ(r.status, 0) << Describe(r);
    return r.out.find("\x1b[") != std::string::npos;
  };
  // The steps build on each other: this baseline has to run before `config --color` saves
  // anything.
  EXPECT_FALSE(coloured(unset)) << "not a terminal, nothing set";
  ASSERT_EQ(host.Zolt({"config", "--color", "true"}).status, 0);
  EXPECT_TRUE(coloured(unset));
  EXPECT_FALSE(coloured({{"ZOLTCLOUD_COLOR", "false"}})) << "the environment wins";
  // The saved setting is still true here, so only HALVANE_COLOR can have turned the colour off.
  EXPECT_FALSE(coloured({{"ZOLTCLOUD_COLOR", "\x01unset"}, {"HALVANE_COLOR", "false"}}));
  ASSERT_EQ(host.Zolt({"config", "--color", "CLEAR"}).status, 0);
  // CLEAR stores an empty string, neither true nor false, and the output is plain again as in the
  // baseline.
  EXPECT_EQ(host.ConfigFile()["ColorEnabled"], "");
  EXPECT_FALSE(coloured(unset));
  EXPECT_TRUE(coloured({{"ZOLTCLOUD_COLOR", "true"}, {"NO_COLOR", "1"}})) << "an explicit setting beats NO_COLOR";
}

TEST(HostVersion, ThePluginShowsItsOwnVersion) {
  Host host({}, "");
  auto r = host.Catalog({"--version"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  // The whole output is compared, and the number is repeated in the help check below: a new
  // plug-in version has to change both.
  EXPECT_EQ(r.out, "zoltcloud catalog version 0.5.2\n");
  r = host.Catalog({"--help"});
  EXPECT_NE(r.out.find("\nVERSION:\n   0.5.2\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(HostCompletion, BashScriptCompletesThroughThePlugin) {
  Host host;
  auto script = host.Zolt({"completion", "bash"});
  ASSERT_EQ(script.status, 0) << Describe(script);
  const std::string path = host.TempPath("completion.bash");
  {
    // The inner block closes the stream, so the script is fully written before bash sources it.
    std::ofstream out(path);
    out << script.out;
  }
  auto complete = [&](const std::string& words, int cword) {
    // Bash's own variables are filled by hand, as a Tab press would. `words` stays unquoted so
    // that the shell splits it: with "catalog offering imp" the binary is word 0 and "imp" is word
    // 3, the one to complete.
    std::string program = "source '" + path + "'; COMP_WORDS=('" + std::string(ZOLTCLOUD_BINARY) + "' " + words +
                          "); COMP_CWORD=" + std::to_string(cword) +
                          "; _zoltcloud_complete; printf '%s\\n' \"${COMPREPLY[@]}\"";
    auto env = host.Env();
    auto r = testsupport::RunProcess("/bin/bash", {"--norc", "-c", program}, env);
    EXPECT_EQ(r.status, 0) << Describe(r);
    return r.out;
  };
  EXPECT_EQ(complete("catalog offering imp", 3), "import-version\n");
  // Candidates come back one to a line and are compared whole, so an extra one or another order
  // fails too.
  EXPECT_EQ(complete("catalog off", 2), "offering\nofferings\n");
  EXPECT_EQ(complete("res", 1), "resource\n");
  EXPECT_EQ(complete("resource g", 2), "groups\n");
  EXPECT_EQ(complete("plugin u", 2), "uninstall\nupdate\n");

  auto bad = host.Zolt({"completion", "fish"});
  EXPECT_EQ(bad.status, 2) << Describe(bad);
  EXPECT_NE(bad.err.find("unsupported shell 'fish'"), std::string::npos) << Describe(bad);
}

}  // namespace
}  // namespace e2e
