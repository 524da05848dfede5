// --latency: every answer waits, and a new connection waits once more before
// its handshake, so that it costs more than a reused one. --log-connections:
// one log line per accepted connection.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "emulator_fixture.h"

namespace emutest {
namespace {

using Clock = std::chrono::steady_clock;

TEST(EmulatorLatency, NewConnectionsCostMoreThanReusedOnes) {
  constexpr long kLatency = 150;
  Emulator emu({"--latency", std::to_string(kLatency)}, /*https=*/true);
  auto client = emu.Client();
  client->set_keep_alive(true);

  auto t0 = Clock::now();
  auto first = client->Get("/no/such/path");  // an error answer waits too
  const long fresh = Millis(Clock::now() - t0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 404);

  t0 = Clock::now();
  auto second = client->Get("/no/such/path");
  const long reused = Millis(Clock::now() - t0);
  ASSERT_TRUE(second);

  // New connection: the handshake wait and the answer's; reused: the answer's.
  EXPECT_GE(fresh, 2 * kLatency);
  EXPECT_GE(reused, kLatency);
  EXPECT_LT(reused, fresh);
}

TEST(EmulatorLatency, ZeroIsTheDefaultAndConnectionsAreLogged) {
  TempDir dir;
  const std::string log = dir.File("requests.log");
  Emulator emu({"--log", log, "--log-connections"});
  {
    auto keep = emu.Client();
    keep->set_keep_alive(true);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(keep->Get("/no/such/path"));
  }
  ASSERT_TRUE(emu.Client()->Get("/no/such/path"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(log);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // Two connections: one carried three requests, the other one.
  EXPECT_NE(text.find(" - CONNECT #1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" - CONNECT #2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("CONNECT #3"), std::string::npos) << text;
}

TEST(EmulatorLatency, OptionErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--latency", "-1"}, {"--latency", "soon"}, {"--latency", "60001"},
        {"--log-connections"}}) {
    Emulator emu(args);
    EXPECT_EQ(emu.URL(), "") << args[0];
    EXPECT_EQ(emu.Signal(0).value_or(-1), 2) << args[0];
  }
}

}  // namespace
}  // namespace emutest
