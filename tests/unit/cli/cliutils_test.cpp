// Runner helpers: what a run hands to the actions, flag reads, usage errors,
// JSON output, settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_context.h"
#include "parser_fixture.h"
#include "deploy_settings.h"
#include "plugin/framework/cliutils.h"
#include "sdk/terminal/color.h"

namespace kt::cliutils {
namespace {

using cli::testing::TestApp;
using behavior::CommandBehavior;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into a string because the pointer from getenv may no longer be valid
  // after setenv. A null value means that the variable is unset for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that was unset before is unset again, rather than left behind as an empty text.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, and the destructor uses it again, so the name must outlive this
  // object. String literals do.
  const char* name_;
  // Empty optional: the variable was not set. This differs from a variable set to an empty text,
  // which is restored as such.
  std::optional<std::string> old_;
};

// Runs `get` with the arguments and hands its context to the check.
void WithGetContext(std::vector<std::string> args, const std::function<void(const cli::Context&)>& check,
                    std::optional<CommandBehavior> level = std::nullopt) {
  TestApp t;
  // The level has to be set before the run, because the action reads it while the run is under
  // way.
  if (level) AppRunner(t.app).OverrideBehavior(*level);
  bool called = false;
  // Index 1 must be the `get` command, since "get" is put in front of the arguments below. The
  // lambda may capture locals by reference because the run ends inside this function.
  t.app.commands[1]->action = [&](cli::Context& c) -> sdk::Status {
    called = true;
    check(c);
    return {};
  };
  args.insert(args.begin(), "get");
  ASSERT_TRUE(t.Run(args).has_value());
  // Without this, a run that never reached the action would pass with none of the check's
  // expectations tried. A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_TRUE(called);
}

// A flag on the line is trimmed and counts as given even when nothing is left of it. A default is
// returned untouched, blanks included. Only an absent flag combined with failIfAbsent gives the
// usage error.
TEST(GetRequiredFlagString, TrimsDefaultsAndComplains) {
  WithGetContext({"--catalog", "  main "}, [](const cli::Context& c) {
    EXPECT_EQ(GetRequiredFlagString(c, "catalog", "catalog name or ID", failIfAbsent).value(), "main");
  });
  WithGetContext({"-c", "   "}, [](const cli::Context& c) {
    auto v = GetRequiredFlagString(c, "catalog", "catalog name or ID", failIfAbsent);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, "");
  });
  // The bytes are the UTF-8 forms of a no-break space and an ideographic space, so trimming has to
  // cover more than ASCII blanks.
  WithGetContext({"-c", "\xc2\xa0main\xe3\x80\x80"}, [](const cli::Context& c) {
    EXPECT_EQ(GetRequiredFlagString(c, "catalog", "x", failIfAbsent).value(), "main");
  });
  WithGetContext({}, [](const cli::Context& c) {
    EXPECT_EQ(GetRequiredFlagString(c, "catalog", "x", std::string(" dflt ")).value(), " dflt ");
    EXPECT_EQ(GetRequiredFlagString(c, "catalog", "x", std::string()).value(), "");
    // A switch is never missing.
    EXPECT_EQ(GetRequiredFlagString(c, "public", "x", failIfAbsent).value(), "false");
    auto missing = GetRequiredFlagString(c, "catalog", "catalog name or ID", failIfAbsent);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Incorrect Usage. The --catalog is required: catalog name or ID.");
    EXPECT_EQ(missing.error().kind, kUsageErrorKind);
  });
}

// The order is flag, then positional argument, then default text, then usage error. The positional
// step exists only below level 1.0: with "x y" and position 0, Level0_4 yields "x", while Level1_0
// ignores it and fails for lack of a default.
TEST(GetFlagOrArg, BehaviourRule) {
  struct Case {
    std::vector<std::string> line;  // after "get"
    CommandBehavior level;
    // Index into the positional arguments. A negative index, or one past the end, counts as no
    // argument and falls through to the default text.
    int position;
    // An empty text means that there is no default, so the lookup ends in a usage error instead of
    // returning "".
    std::string defaultText;
    std::optional<std::string> expected;  // none: usage error
  };
  const Case cases[] = {
      {{"x", "y"}, CommandBehavior::Level0_1, 0, "", "x"},
      {{"x", "y"}, CommandBehavior::Level0_1, 1, "", "y"},
      {{"x", "y"}, CommandBehavior::Level0_4, 0, "", "x"},
      {{"x", "y"}, CommandBehavior::Level1_0, 0, "", std::nullopt},
      {{"x", "y"}, CommandBehavior::Level2_0, 0, "dflt", "dflt"},
      // The positional argument replaces a default text below 1.0, untrimmed.
      {{" x "}, CommandBehavior::Level0_1, 0, "dflt", " x "},
      {{"x"}, CommandBehavior::Level0_1, 1, "", std::nullopt},
      {{"x"}, CommandBehavior::Level0_1, 1, "true", "true"},
      {{}, CommandBehavior::Level0_1, 0, "true", "true"},
      {{"x"}, CommandBehavior::Level0_1, -1, "", std::nullopt},
      // The flag always wins.
      {{"x", "--catalog", " main "}, CommandBehavior::Level0_1, 0, "dflt", "main"},
      {{"x", "--catalog", "main"}, CommandBehavior::Level1_0, 0, "", "main"},
  };
  for (const auto& k : cases) {
    WithGetContext(
        k.line,
        [&](const cli::Context& c) {
          auto v = GetFlagOrArg(c, c.Args(), "catalog", "catalog name or ID", k.position, k.defaultText);
          if (k.expected) {
            ASSERT_TRUE(v.has_value()) << v.error().message;
            EXPECT_EQ(*v, *k.expected);
          } else {
            ASSERT_FALSE(v.has_value()) << *v;
            EXPECT_EQ(v.error().kind, kUsageErrorKind);
          }
        },
        k.level);
  }
}

TEST(IncorrectUsageError, MessageAndHelpThatOutlivesTheRun) {
  // Declared outside the block below because the stored error writes its help here after the app
  // is gone.
  std::ostringstream help;
  sdk::Error err;
  {
    TestApp t;
    t.app.writer = &help;
    t.app.commands[1]->action = [&](cli::Context& c) -> sdk::Status {
      // This copy is kept past the end of the run. Its usage action must therefore not depend on
      // the context or the app, both of which have been destroyed by the time it is called.
      err = IncorrectUsageError(c, "");
      return sdk::Fail(IncorrectUsageError(c, "more"));
    };
    auto st = t.Run({"get"});
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message, "Incorrect Usage. more");
  }
  EXPECT_EQ(err.message, "Incorrect Usage.");
  EXPECT_EQ(err.kind, kUsageErrorKind);
  ASSERT_TRUE(err.usage);
  // Creating the error prints nothing; the help is written only when the usage action is called.
  // That action returns an optional error, and an empty one means success.
  EXPECT_EQ(help.str(), "");
  EXPECT_FALSE(err.usage().has_value());
  EXPECT_TRUE(help.str().starts_with("NAME:\n   orbisel get - zoltcloud catalog get [--catalog CATALOG] [--public]\n"))
      << help.str();

  // A usage action whose output fails reports it.
  help.setstate(std::ios::badbit);
  EXPECT_TRUE(err.usage().has_value());
}

TEST(AppRunner, WhatTheRunHandsToTheActions) {
  TestApp t;
  AppRunner r(t.app);
  // Both getters throw until the services are filled in, so an action cannot go on with a missing
  // UI or plug-in context.
  EXPECT_THROW(r.GetUI(), sdk::FatalError);
  EXPECT_THROW(r.GetPluginContext(), sdk::FatalError);

  std::istringstream in;
  std::ostringstream out, err;
  std::shared_ptr<sdk::terminal::UI> ui = sdk::terminal::NewUI(in, out, err);
  cli::testing::FakeContext ctx;
  t.app.services->ui = ui;
  t.app.services->pluginContext = &ctx;
  // Comparing addresses shows that the runner hands out the same objects and not copies.
  EXPECT_EQ(r.GetUI().get(), ui.get());
  EXPECT_EQ(&r.GetPluginContext(), &ctx);

  {
    // With no override, the level follows the environment: "0.4.1" gives Level0_4. This block has
    // to come before the loop below, as an override takes precedence.
    ScopedEnv beta("KT_BETA_VERSION", "0.4.1");
    EXPECT_EQ(r.GetBehavior(), behavior::PluginCommandBehavior());
    EXPECT_EQ(r.GetBehavior(), CommandBehavior::Level0_4);
  }
  // Each override replaces the one before. The last one, Level2_0, stays in force and is what the
  // nested command is expected to see.
  for (auto level : {CommandBehavior::Level0_1, CommandBehavior::Level0_2, CommandBehavior::Level0_4,
                     CommandBehavior::Level1_0, CommandBehavior::Level2_0}) {
    r.OverrideBehavior(level);
    EXPECT_EQ(r.GetBehavior(), level) << behavior::String(level);
  }

  // Sub-levels share them: a command inside a group sees the same.
  std::shared_ptr<sdk::terminal::UI> seen;
  // Starts at a level other than the expected Level2_0, so an action that did not run cannot pass
  // for one that saw the right level.
  CommandBehavior seenLevel = CommandBehavior::Level0_1;
  t.app.commands[4]->subcommands[0]->action = [&](cli::Context& c) -> sdk::Status {
    seen = Runner(c).GetUI();
    seenLevel = Runner(c).GetBehavior();
    return {};
  };
  ASSERT_TRUE(r.Run({"catalog", "offering", "create"}).has_value());
  EXPECT_EQ(seen.get(), ui.get());
  EXPECT_EQ(seenLevel, CommandBehavior::Level2_0);
}

TEST(WriteJSON, IndentsEscapesAndAddsNoLineBreak) {
  struct Case {
    nlohmann::ordered_json value;
    std::string expected;
  };
  const Case cases[] = {
      {nlohmann::ordered_json::array(), "[]"},
      {nullptr, "null"},
      {nlohmann::ordered_json{{"name", "<a&b>"}, {"list", {1, 2}}},
       "{\n    \"name\": \"\\u003ca\\u0026b\\u003e\",\n    \"list\": [\n        1,\n        2\n    ]\n}"},
      {nlohmann::ordered_json("\xff"), "\"\xef\xbf\xbd\""},
  };
  for (const auto& k : cases) {
    TestApp t;
    std::istringstream in;
    std::ostringstream out, err;
    t.app.services->ui = sdk::terminal::NewUI(in, out, err);
    t.app.commands[1]->action = [&](cli::Context& c) -> sdk::Status {
      WriteJSON(c, k.value);
      return {};
    };
    ASSERT_TRUE(t.Run({"get"}).has_value());
    EXPECT_EQ(out.str(), k.expected);
  }
}

// An empty endpoint counts as production. A host below the test domain does not, even with a path
// after it.
TEST(IsProd, StagingAndTestEndpointsAreNot) {
  struct Case {
    std::string endpoint;
    bool prod;
  };
  const Case cases[] = {
      {"", true},
      {"https://cloud.zolt.com", true},
      {std::string("https://") + deploy::kStagingAPIHost, false},
      {std::string("https://x.") + deploy::kTestCloudDomain + "/path", false},
  };
  for (const auto& k : cases) {
    cli::testing::FakeContext ctx;
    ctx.apiEndpoint = k.endpoint;
    EXPECT_EQ(IsProd(ctx), k.prod) << k.endpoint;
  }
}

// Letters become upper case, dashes become underscores and KT_ goes in front, so an empty key
// leaves the bare prefix.
TEST(ConfigToEnvVar, Names) {
  EXPECT_EQ(ConfigToEnvVar("api-kt-endpoint"), "KT_API_KT_ENDPOINT");
  EXPECT_EQ(ConfigToEnvVar("latest-prod-version-checked"), "KT_LATEST_PROD_VERSION_CHECKED");
  EXPECT_EQ(ConfigToEnvVar(""), "KT_");
}

// The environment counts only when KT_BETA_VERSION selects level 1 or higher. From there a
// variable that is set wins even when it is empty: beta "1" with an empty value yields "", while
// without beta the stored text is returned. An unset variable falls back to the stored value, and
// a missing key to the default.
TEST(GetConfigWithDefault, EnvironmentWinsFromLevelOneOn) {
  // The process number in the name keeps test processes running at the same time out of each
  // other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("cliutils-config-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "config.json");
    f << R"({"api-kt-endpoint": "https://stored", "count": 3, "half": 0.5, "on": true, "list": [1]})";
  }
  auto config = sdk::plugin::loadPluginConfigFromPath((dir / "config.json").string());

  struct Case {
    const char* beta;                 // KT_BETA_VERSION
    std::optional<std::string> env;   // KT_API_KT_ENDPOINT
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, "https://stored"},
      {nullptr, std::string(""), "https://stored"},
      {nullptr, std::string("https://env"), "https://stored"},
      {"1", std::string(""), ""},
      {"1", std::string("https://env"), "https://env"},
      {"2.0", std::nullopt, "https://stored"},
  };
  for (const auto& k : cases) {
    ScopedEnv beta("KT_BETA_VERSION", k.beta);
    // A null pointer unsets the variable, which keeps the unset case apart from the empty one.
    ScopedEnv env("KT_API_KT_ENDPOINT", k.env ? k.env->c_str() : nullptr);
    EXPECT_EQ(GetConfigWithDefault("api-kt-endpoint", "dflt", *config), k.expected)
        << (k.beta ? k.beta : "-") << " " << (k.env ? *k.env : "unset");
  }
  EXPECT_EQ(GetConfigWithDefault("missing", "dflt", *config), "dflt");
  // Stored values that are not texts are returned in their JSON spelling.
  EXPECT_EQ(GetConfigWithDefault("count", "", *config), "3");
  EXPECT_EQ(GetConfigWithDefault("half", "", *config), "0.5");
  EXPECT_EQ(GetConfigWithDefault("on", "", *config), "true");
  std::filesystem::remove_all(dir);
}

// The whole text must be one number that fits the type. "5s", " 5" and "+-5" are refused, as is
// the 20-digit value, which exceeds the 64-bit range. A single sign is accepted, and -3 is passed
// on without a lower limit.
TEST(GetResourceTimeout, ParsesOrFallsBackTo30) {
  struct Case {
    const char* value;
    int64_t expected;
  };
  const Case cases[] = {{nullptr, 30}, {"", 30},  {"abc", 30}, {"5", 5},   {"+7", 7},
                        {"-3", -3},    {"5s", 30}, {" 5", 30}, {"+-5", 30}, {"99999999999999999999", 30}};
  for (const auto& k : cases) {
    ScopedEnv env("HALVANE_KT_TIMEOUT", k.value);
    EXPECT_EQ(GetResourceTimeout(), k.expected) << (k.value ? k.value : "unset");
  }
}

}  // namespace
}  // namespace kt::cliutils
