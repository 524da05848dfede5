// Outcome of a run: FAILED blocks, help after usage errors, exit statuses,
// the unknown-command hook and the top-level handler.
#include <gtest/gtest.h>

#include <sstream>

#include "parser_fixture.h"
#include "plugin/commands/registry.h"
#include "plugin/entry/run.h"
#include "plugin/framework/cliutils.h"
#include "sdk/terminal/color.h"

namespace kt {
namespace {

using cli::testing::TestApp;

// An app with one extra command for each kind of outcome, wired to string streams. Output adds up
// in the streams, so a test that compares whole texts takes a new fixture for each run.
struct RunFixture {
  TestApp t;
  std::istringstream in;
  std::ostringstream uiOut, uiErr;
  // The UI is built on the three streams, so they must stay declared before it: members are
  // created in this order and destroyed in reverse.
  std::shared_ptr<sdk::terminal::UI> ui = sdk::terminal::NewUI(in, uiOut, uiErr);

  RunFixture() {
    // Without this, colour codes could end up in the texts, which the tests compare literally.
    sdk::terminal::SetColorsEnabledForTesting(false);
    // Help and normal UI output share uiOut, while FAILED blocks go to uiErr. The app's own error
    // stream, t.err, remains separate.
    t.app.writer = &uiOut;
    t.app.commandNotFound = commandNotFound;
    t.app.services->ui = ui;
    auto add = [&](const char* name, cli::Action action) {
      auto c = std::make_shared<cli::Command>();
      c->name = name;
      c->usage = std::string("zoltcloud catalog ") + name;
      c->action = std::move(action);
      t.app.commands.push_back(c);
    };
    add("ok", [](cli::Context&) -> sdk::Status { return {}; });
    add("error", [](cli::Context&) -> sdk::Status { return sdk::Fail("error response from server: 500"); });
    add("usage", [](cli::Context& c) -> sdk::Result<void> {
      // The commands added here declare no flags, so --catalog is missing in each run and the
      // action ends in a usage error.
      auto v = cliutils::GetRequiredFlagString(c, "catalog", "catalog name or ID", cliutils::failIfAbsent);
      if (!v) return std::unexpected(v.error());
      return {};
    });
    add("fatal", [](cli::Context&) -> sdk::Status { throw sdk::FatalError("configuration error: broken"); });
    add("later", commands::NotBuilt);
    // This has to remain the last command added, because UsageActionThatFails reaches it through
    // commands.back().
    add("fatal7", [](cli::Context&) -> sdk::Status { throw sdk::FatalError("7"); });
  }

  int Run(const std::vector<std::string>& args) {
    // The app runs inside the guarded lambda, so a FatalError thrown by an action gets past
    // ReportRun and is turned into a status by GuardRun.
    return GuardRun([&] { return ReportRun(t.Run(args), *ui); });
  }
};

// An ordinary error gives status 1 and no help; a usage error raised by an action gives 2 and the
// command's help. A parse error also shows help, yet its status is 1.
TEST(RunOutcome, StatusesAndWhatIsShown) {
  {
    RunFixture f;
    EXPECT_EQ(f.Run({"ok"}), 0);
    EXPECT_EQ(f.uiErr.str(), "");
  }
  {
    RunFixture f;
    EXPECT_EQ(f.Run({"error"}), 1);
    EXPECT_EQ(f.uiErr.str(), "FAILED\nerror response from server: 500\n\n");
    EXPECT_EQ(f.uiOut.str(), "");  // no help after an ordinary error
  }
  {
    RunFixture f;
    EXPECT_EQ(f.Run({"usage"}), 2);
    EXPECT_EQ(f.uiErr.str(), "FAILED\nIncorrect Usage. The --catalog is required: catalog name or ID.\n\n");
    EXPECT_EQ(f.uiOut.str(), "NAME:\n   orbisel usage - zoltcloud catalog usage\n\nUSAGE:\n   orbisel usage [arguments...]\n");
  }
  {
    RunFixture f;  // a parse error: the parser's complaint and help, then FAILED, status 1
    EXPECT_EQ(f.Run({"ok", "--nope"}), 1);
    EXPECT_EQ(f.uiErr.str(), "FAILED\nflag provided but not defined: -nope\n\n");
    EXPECT_TRUE(f.uiOut.str().starts_with("Incorrect Usage: flag provided but not defined: -nope\n\nNAME:\n"));
  }
}

TEST(RunOutcome, CommandNotBuiltFailsWithoutHelp) {
  RunFixture f;
  EXPECT_EQ(f.Run({"later", "--help-me-not"}), 1);  // a parse error still comes first
  RunFixture g;
  EXPECT_EQ(g.Run({"later"}), 1);
  EXPECT_EQ(g.uiErr.str(), "FAILED\nThe command orbisel later is not available in this version of the plug-in.\n\n");
  EXPECT_EQ(g.uiOut.str(), "");
}

// When the help itself fails, a second FAILED block follows the first, and the status is still the
// 2 of the usage error.
TEST(RunOutcome, UsageActionThatFails) {
  RunFixture f;
  f.t.app.commands.back()->action = [](cli::Context&) -> sdk::Status {
    sdk::Error e("Incorrect Usage.", cliutils::kUsageErrorKind);
    e.usage = [] { return std::optional<sdk::Error>(sdk::Error("no help here")); };
    return sdk::Fail(e);
  };
  EXPECT_EQ(f.Run({"fatal7"}), 2);
  EXPECT_EQ(f.uiErr.str(), "FAILED\nIncorrect Usage.\n\nFAILED\nError generating usage: no help here\n\n");
}

// A FatalError whose whole text is an integer sets the exit status and prints nothing: "7" ends
// with 7. Other text goes to standard output with a line break, and the status is 1.
TEST(RunOutcome, FatalErrors) {
  {
    RunFixture f;
    ::testing::internal::CaptureStdout();
    int status = f.Run({"fatal"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "configuration error: broken\n");
    EXPECT_EQ(status, 1);
  }
  {
    RunFixture f;
    ::testing::internal::CaptureStdout();
    int status = f.Run({"fatal7"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 7);
  }
  struct Case {
    const char* text;
    int status;
    const char* printed;
  };
  // A sign is allowed, but "4x" is not read as 4. The empty text is not a number either, so it
  // prints a bare line break and gives 1.
  const Case cases[] = {{"0", 0, ""}, {"-2", -2, ""}, {"+4", 4, ""}, {"4x", 1, "4x\n"}, {"", 1, "\n"}};
  for (const auto& k : cases) {
    ::testing::internal::CaptureStdout();
    int status = GuardRun([&]() -> int { throw sdk::FatalError(k.text); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), k.printed) << k.text;
    EXPECT_EQ(status, k.status) << k.text;
  }
}

// An unknown command is not a failure as long as the help can be shown: the status is 0 and no
// FAILED block appears.
TEST(RunOutcome, UnknownCommandShowsTheLevelHelp) {
  {
    RunFixture f;
    EXPECT_EQ(f.Run({"offering", "lsit"}), 0);
    EXPECT_EQ(f.t.err.str(), "Command not found: 'zoltcloud catalog offering lsit'\n\n");
    EXPECT_TRUE(f.uiOut.str().starts_with("NAME:\n   zoltcloud catalog offering - View and Modify offering.\n"));
    EXPECT_EQ(f.uiErr.str(), "");
  }
  {
    RunFixture f;  // at the namespace level: the level help of the namespace
    EXPECT_EQ(f.Run({" lsit "}), 0);
    // The leading blank of the typed name survives as a second space, while the trailing one is
    // dropped.
    EXPECT_EQ(f.t.err.str(), "Command not found: 'zoltcloud catalog  lsit'\n\n");
    EXPECT_TRUE(f.uiOut.str().starts_with("NAME:\n   orbisel - Manage Zolt Cloud Catalogs.\n\nUSAGE:\n   orbisel "
                                          "command [command options] [arguments...]\n\nCOMMANDS:\n"))
        << f.uiOut.str();
  }
  {
    RunFixture f;  // the help cannot be shown: status 3
    // The bad stream makes the help output fail. The complaints still arrive because they go to
    // t.err, which is another stream.
    f.uiOut.setstate(std::ios::badbit);
    ::testing::internal::CaptureStdout();
    int status = f.Run({"lsit"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(f.t.err.str(), "Command not found: 'zoltcloud catalog lsit'\n\nNo help topic for 'lsit'\n");
  }
}

}  // namespace
}  // namespace kt
