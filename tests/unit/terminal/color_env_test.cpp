// The colour decision from the environment, on a real terminal (a pseudo
// terminal stands in for standard output).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>

#include "sdk/terminal/color.h"

namespace {

// A null pointer leaves the variable unset, while "" sets it to an empty value.
struct Env {
  const char* color;
  const char* noColor;
  bool want;
};

TEST(ColorDecision, NoColorTurnsColourOffOnlyWithoutTheHostSetting) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // Text still buffered for the real output would otherwise be written to the pseudo-terminal
  // after the switch.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  dup2(slave, STDOUT_FILENO);

  // An empty value counts as unset for both variables: {"", "yes"} falls through to NO_COLOR. Any
  // other text than "false", even "maybe", keeps colours on against NO_COLOR.
  const Env cases[] = {
      {nullptr, nullptr, true},  {nullptr, "1", false},   {nullptr, "", true},   {"true", "1", true},
      {"false", nullptr, false}, {"", "yes", false},      {"maybe", "1", true},
  };
  // Results are only collected while standard output points at the pseudo-terminal. They are
  // compared after it is restored, so failure messages reach the real output.
  std::vector<bool> got;
  for (const auto& c : cases) {
    unsetenv("HALVANE_COLOR");
    if (c.color) setenv("ZOLTCLOUD_COLOR", c.color, 1); else unsetenv("ZOLTCLOUD_COLOR");
    if (c.noColor) setenv("NO_COLOR", c.noColor, 1); else unsetenv("NO_COLOR");
    sdk::terminal::InitColorSupport();
    got.push_back(sdk::terminal::ColorsEnabled());
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(slave);
  close(master);
  unsetenv("ZOLTCLOUD_COLOR");
  unsetenv("NO_COLOR");
  sdk::terminal::SetColorsEnabledForTesting(false);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i], cases[i].want) << "ZOLTCLOUD_COLOR=" << (cases[i].color ? cases[i].color : "(unset)")
                                     << " NO_COLOR=" << (cases[i].noColor ? cases[i].noColor : "(unset)");
  }
}

}  // namespace
