/*
 * Checks the exact tables printed for a validation status and a preinstall status, blanks
 * included. The validation cases go through the fixture's Print helper, while the preinstall test
 * builds its own UI. Colours are off before each test, so the literals are plain text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "plugin/views/job_views.h"
#include "sdk/terminal/color.h"

namespace {

class JobViews : public ::testing::Test {
 protected:
  void SetUp() override { sdk::terminal::SetColorsEnabledForTesting(false); }

  std::string Print(const kt::models::ValidationStatus& status) {
    std::istringstream in;
    std::ostringstream out, err;
    auto ui = sdk::terminal::NewUI(in, out, err);
    kt::views::PrintValidateStatus(*ui, status);
    return out.str();
  }
};

TEST_F(JobViews, ValidationStateAndTime) {
  const std::string t = "2026-03-01T10:20:30Z";
  struct Case {
    const char* state;
    std::string expected;
  };
  // The time shows only for states that have ended; unknown states (also in
  // another letter case) show two empty cells.
  // Every column ends with three blanks; the closing row is one empty cell.
  const Case cases[] = {
      {"", "State               Time   \nNot yet validated      \n                    \n"},
      {"valid", "State   Time   \nValid   " + t + "   \n        \n"},
      {"expired", "State     Time   \nExpired   " + t + "   \n          \n"},
      {"invalid", "State     Time   \nInvalid   " + t + "   \n          \n"},
      {"in_progress", "State         Time   \nIn Progress      \n              \n"},
      {"VALID", "State   Time   \n           \n        \n"},
      {"queued", "State   Time   \n           \n        \n"},
  };

  // The closing row is as wide as the first column: "Valid" has five characters and three blanks
  // follow, which makes eight.
  for (const auto& c : cases) {
    kt::models::ValidationStatus status;
    status.State = c.state;
    // Set for each case, so an empty time cell comes from the state and not from a missing time.
    status.Validated = t;
    EXPECT_EQ(Print(status), c.expected) << c.state;
  }
}

TEST_F(JobViews, PreinstallPhaseOnly) {
  kt::models::PreinstallStatus status;
  status.Phase = "Succeeded";
  // Logs, reason and exit code are filled in to prove that they stay out of the table; only the
  // phase may appear.
  status.Logs = "namespace/x configured\n";
  status.Reason = "Completed";
  status.ExitCode = 0;
  std::istringstream in;
  std::ostringstream out, err;
  auto ui = sdk::terminal::NewUI(in, out, err);
  kt::views::PrintPreinstallStatus(*ui, status);
  EXPECT_EQ(out.str(), "Phase   \nSucceeded   \n   \n");
}

}  // namespace
