// The emulator's fault modes on the wire: which rule answers, what a reset
// looks like to a client, and a stop that waiting answers do not hold up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "emulator_fixture.h"

namespace emutest {
namespace {

using namespace std::chrono_literals;

JSON Report(const Emulator& emu) { return ToAnswer(emu.Client()->Get("/emulator/faults")).body; }

TEST(EmulatorFaults, BadRulesAreRefused) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"api/v1=hang", "must begin with '/'"},
      {"/api/v1=sleep", "unknown mode 'sleep'"},
      {"/api/v1", "wants PREFIX=MODE"},
  };
  for (const auto& [rule, text] : bad) {
    Emulator emu({"--fault", rule});
    EXPECT_EQ(emu.URL(), "") << rule;
    EXPECT_EQ(emu.Signal(0).value_or(-1), 2) << rule;
    EXPECT_NE(emu.Stderr().find(text), std::string::npos) << rule << ": " << emu.Stderr();
  }
}

TEST(EmulatorFaults, TheLongestPrefixAnswersAndTheReportIsNeverFaulted) {
  Emulator emu({"--fault", "/=html500", "--fault", "/api/v1-beta/=truncated", "--fault", "/api/v1-beta/catalogs=badjson"});
  auto c = emu.Client();
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/api/v1-beta/catalogs/x", 200, "'label'"},
      {"/api/v1-beta/offerings", 200, "ends in the mid"},
      {"/identity/token", 500, "<title>500 Internal Server Error</title>"},
  };
  for (const auto& k : cases) {
    auto a = ToAnswer(c->Get(k.path));
    EXPECT_EQ(a.status, k.status) << k.path;
    EXPECT_NE(a.raw.find(k.body), std::string::npos) << k.path << ": " << a.raw;
    EXPECT_TRUE(a.body.is_discarded()) << "not JSON: " << k.path;
  }
  const JSON report = Report(emu);
  EXPECT_EQ(report["faulted"], 3);
  EXPECT_EQ(report["rules"].size(), 3u);
  EXPECT_EQ(report["rules"][2], JSON({{"prefix", "/api/v1-beta/catalogs"}, {"mode", "badjson"}}));
}

// A raw GET over plain HTTP: the bytes received and the errno of the read
// that ended it (0 for an orderly end).
std::pair<std::size_t, int> RawGet(const std::string& url, const std::string& path) {
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {0, -1};
  }
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(300ms);  // let the reset arrive behind the data
  std::size_t total = 0;
  int err = 0;
  char buf[65536];
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      continue;
    }
    err = n < 0 ? errno : 0;
    break;
  }
  ::close(fd);
  return {total, err};
}

TEST(EmulatorFaults, ResetEndsTheConnectionWithAResetMidBody) {
  Emulator emu({"--fault", "/api/=reset"});
  const auto [received, err] = RawGet(emu.URL(), "/api/v1-beta/catalogs");
  EXPECT_EQ(err, ECONNRESET) << "received " << received;
  EXPECT_LT(received, std::size_t{1} << 20) << "less than the announced body";
}

// Waiting answers (a hanging handler, a stalled and a trickling body) end
// when the emulator is told to stop, with their clients still connected.
TEST(EmulatorFaults, StopIsNotHeldUpByWaitingAnswers) {
  Emulator emu({"--fault", "/h=hang", "--fault", "/s=stall", "--fault", "/t=trickle"});
  std::vector<std::thread> clients;
  for (const char* path : {"/h", "/s", "/t"}) {
    clients.emplace_back([&emu, path] {
      auto c = emu.Client();
      c->set_read_timeout(60, 0);
      (void)c->Get(path);
    });
  }
  for (int i = 0; i < 200 && Report(emu)["faulted"] != 3; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(Report(emu)["faulted"], 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(emu.Signal(SIGTERM, 5000), std::optional<int>(0)) << emu.Stderr();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  for (auto& t : clients) t.join();
}

}  // namespace
}  // namespace emutest
