// The emulator's connections under clients that misbehave: slow and idle
// clients do not hold up the others, a request must arrive whole in time,
// chunked bodies hold to --max-body, and a stop does not wait for clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

#include "emulator_fixture.h"

namespace emutest {
namespace {

using Clock = std::chrono::steady_clock;

int PortOf(const Emulator& emu) { return std::stoi(emu.URL().substr(emu.URL().rfind(':') + 1)); }

// A plain TCP connection to the emulator, spoken to byte for byte.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      throw std::runtime_error("cannot connect");
    }
  }
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Something to read (or the end) within `ms`.
  bool Readable(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  // True once the emulator has ended the connection (read end or reset).
  bool Ended(int ms) {
    char buf[4096];
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      if (!Readable(static_cast<int>(std::max<long>(1, Millis(deadline - Clock::now()))))) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
    return false;
  }
  // Reads the interim "100 Continue" answer; false when another came or
  // none within `ms`.
  bool Continue(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (in_.find("\r\n\r\n") == std::string::npos) {
      long left = Millis(deadline - Clock::now());
      if (left <= 0 || !Readable(static_cast<int>(left))) return false;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in_.append(buf, static_cast<std::size_t>(n));
    }
    if (!in_.starts_with("HTTP/1.1 100 ")) return false;
    in_.erase(0, in_.find("\r\n\r\n") + 4);
    return true;
  }
  // Reads one answer (Content-Length framed); its status, or 0 when none
  // came within `ms`. Interim "100 Continue" answers are skipped.
  int Answer(int ms, std::string* body = nullptr) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (true) {
      std::size_t head = in_.find("\r\n\r\n");
      if (head != std::string::npos) {
        int status = std::stoi(in_.substr(9, 3));
        if (status == 100) {
          in_.erase(0, head + 4);
          continue;
        }
        std::size_t length = 0;
        std::size_t at = in_.find("Content-Length: ");
        if (at != std::string::npos && at < head) length = std::stoul(in_.substr(at + 16));
        if (in_.size() >= head + 4 + length) {
          if (body != nullptr) *body = in_.substr(head + 4, length);
          in_.erase(0, head + 4 + length);
          return status;
        }
      }
      long left = Millis(deadline - Clock::now());
      if (left <= 0 || !Readable(static_cast<int>(left))) return 0;
      char buf[16384];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return 0;
      in_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string in_;
};

std::string Chunk(std::string_view data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// Clients that send a request one byte at a time, every `everyMs`, until
// destroyed (each starts over on a new connection when its own ends, until
// the emulator is gone).
class SlowClients {
 public:
  SlowClients(int port, int count, int everyMs) {
    for (int i = 0; i < count; ++i) conns_.push_back(std::make_unique<Raw>(port));
    thread_ = std::thread([this, port, everyMs] {
      const std::string text = "GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(4000, 'a');
      std::size_t at = 0;
      while (!stop_) {
        for (auto& c : conns_) {
          if (!c->Send(std::string_view(text).substr(at % text.size(), 1))) {
            ++ended_;
            try {
              c = std::make_unique<Raw>(port);
            } catch (const std::runtime_error&) {
              return;  // the emulator has stopped
            }
          }
        }
        ++at;
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
      }
    });
  }
  ~SlowClients() {
    stop_ = true;
    thread_.join();
  }
  int Ended() const { return ended_; }

 private:
  std::vector<std::unique_ptr<Raw>> conns_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
  std::thread thread_;
};

TEST(EmulatorConnections, SlowAndIdleClientsDoNotHoldUpTheOthers) {
  Emulator emu;
  Session s(emu);
  const int port = PortOf(emu);
  SlowClients slow(port, 40, 200);
  // A hundred idle connections: half never send anything, half stay open
  // after one answered request.
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<Raw>(port));
    if (i % 2 == 1) {
      ASSERT_TRUE(idle.back()->Send("GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                    s.Token() + "\r\n\r\n"));
      ASSERT_EQ(idle.back()->Answer(5000), 200) << "idle connection " << i;
    }
  }

  // Sixteen clients at once, each with new connections, as plug-in runs are.
  std::atomic<int> ok{0};
  std::atomic<long> slowest{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i) {
    clients.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        auto c = emu.Client();
        c->set_read_timeout(3, 0);
        auto t0 = Clock::now();
        auto r = c->Get("/api/v1-beta/catalogs", s.Auth());
        long took = Millis(Clock::now() - t0);
        long seen = slowest;
        while (took > seen && !slowest.compare_exchange_weak(seen, took)) {
        }
        if (r && r->status == 200) ++ok;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 80);
  EXPECT_LT(slowest.load(), 2000) << "ms for the slowest read";
  EXPECT_EQ(slow.Ended(), 0) << "slow clients within their deadline keep their connections";
}

TEST(EmulatorConnections, ClientsThatDoNotReadTheirAnswersDoNotHoldUpTheOthers) {
  Emulator emu({"--fault", "/big=big"});
  Session s(emu);
  const int port = PortOf(emu);
  // More clients than workers ask for 50 MiB each and read none of it.
  std::vector<std::unique_ptr<Raw>> unread;
  for (int i = 0; i < 40; ++i) {
    unread.push_back(std::make_unique<Raw>(port));
    ASSERT_TRUE(unread.back()->Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&] {
      for (int j = 0; j < 3; ++j) {
        auto c = emu.Client();
        c->set_read_timeout(4, 0);
        auto r = c->Get("/api/v1-beta/catalogs", s.Auth());
        if (r && r->status == 200) ++ok;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 24);
}

TEST(EmulatorConnections, ARequestMustArriveWholeWithinItsDeadline) {
  Emulator emu({"--request-timeout", "1"});
  ASSERT_FALSE(emu.URL().empty()) << emu.Stderr();
  const int port = PortOf(emu);
  Session s(emu);
  // Head sent one byte at a time, or a body that stops short: the
  // connection ends after the deadline, however busy the client is.
  Raw trickle(port);
  Raw shortBody(port);
  ASSERT_TRUE(shortBody.Send("POST /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"));
  const std::string head = "GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(100, 'a');
  auto t0 = Clock::now();
  bool cut = false;
  for (std::size_t i = 0; i < head.size() && !cut; ++i) {
    cut = !trickle.Send(head.substr(i, 1)) || trickle.Ended(100);
  }
  const long took = Millis(Clock::now() - t0);
  EXPECT_TRUE(cut);
  EXPECT_GE(took, 900);
  EXPECT_LT(took, 3000);
  EXPECT_TRUE(shortBody.Ended(2000));

  // A kept-alive connection waits idle longer than that for its next
  // request; each request then has its own deadline.
  Raw kept(port);
  const std::string get = "GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + s.Token() +
                          "\r\n\r\n";
  ASSERT_TRUE(kept.Send(get));
  EXPECT_EQ(kept.Answer(3000), 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(kept.Send(get));
  EXPECT_EQ(kept.Answer(3000), 200);
}

TEST(EmulatorConnections, KeptAliveConnectionsAreReleasedForNewOnes) {
  Emulator emu;
  Session s(emu);
  const int port = PortOf(emu);
  const std::string get = "GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + s.Token() +
                          "\r\n\r\n";
  // More idle kept-alive connections than the emulator keeps open.
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 1100; ++i) {
    idle.push_back(std::make_unique<Raw>(port));
    ASSERT_TRUE(idle.back()->Send(get));
    ASSERT_EQ(idle.back()->Answer(5000), 200) << "connection " << i;
  }
  // New clients are served at once; the oldest idle ones made room.
  for (int i = 0; i < 20; ++i) {
    auto c = emu.Client();
    c->set_read_timeout(2, 0);
    auto r = c->Get("/api/v1-beta/catalogs", s.Auth());
    ASSERT_TRUE(r) << i << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
  }
  EXPECT_TRUE(idle.front()->Ended(1000)) << "the longest idle was released";
  ASSERT_TRUE(idle.back()->Send(get));
  EXPECT_EQ(idle.back()->Answer(3000), 200) << "the latest still serves";
}

TEST(EmulatorConnections, ChunkedBodiesHoldToTheBodyLimit) {
  Emulator emu;
  Session s(emu);
  const int port = PortOf(emu);
  auto head = [&](const std::string& extra) {
    return "POST /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
           s.Token() + "\r\n" + extra + "\r\n";
  };
  const std::string json = R"({"label":"Chunked","resource_group_id":"rg","short_description":"in pieces"})";

  struct Case {
    const char* name;
    std::string extra;
  };
  // Within the limit, chunked bodies work, with or without waiting for
  // "100 Continue".
  for (const Case& c : {Case{"chunked", "Transfer-Encoding: chunked\r\n"},
                        Case{"chunked after 100", "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n"}}) {
    Raw conn(port);
    ASSERT_TRUE(conn.Send(head(c.extra))) << c.name;
    if (c.extra.find("Expect") != std::string::npos) {
      ASSERT_TRUE(conn.Continue(2000)) << "the interim answer comes before the body";
    }
    ASSERT_TRUE(conn.Send(Chunk(json.substr(0, 10)) + Chunk(json.substr(10)) + "0\r\n\r\n"));
    std::string body;
    EXPECT_EQ(conn.Answer(5000, &body), 201) << c.name << ": " << body;
    // The connection serves its next request.
    ASSERT_TRUE(conn.Send("GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + s.Token() +
                          "\r\n\r\n"));
    EXPECT_EQ(conn.Answer(5000), 200) << c.name;
  }

  // Over the limit (1 MiB): 413 as with Content-Length, and the answer comes
  // before the client has sent more than a few MiB of a 100 MiB body.
  const std::string piece(std::size_t{1} << 20, ' ');
  for (std::size_t mib : {4, 100}) {
    for (const char* expect : {"", "Expect: 100-continue\r\n"}) {
      Raw conn(port);
      ASSERT_TRUE(conn.Send(head(std::string("Transfer-Encoding: chunked\r\n") + expect)));
      if (*expect != '\0') {
        ASSERT_TRUE(conn.Continue(2000));
      }
      std::size_t sent = 0;
      bool answered = false;
      ASSERT_TRUE(conn.Send(Chunk("{\"label\":\"Too large\",\"short_description\":\"")));
      for (; sent < mib && !answered; ++sent) {
        if (!conn.Send(Chunk(piece))) break;
        answered = conn.Readable(0);
      }
      if (!answered) conn.Send(Chunk("\"}") + "0\r\n\r\n");
      std::string body;
      EXPECT_EQ(conn.Answer(5000, &body), 413) << mib << " MiB " << expect;
      EXPECT_NE(body.find("payload_too_large"), std::string::npos) << body;
      EXPECT_LE(sent, 8u) << "MiB sent before the answer";
    }
  }
  Answer big = s.Post("/api/v1-beta/catalogs", std::string(4 << 20, ' '));
  EXPECT_EQ(big.status, 413) << "with Content-Length";
  Answer list = s.Get("/api/v1-beta/catalogs");
  EXPECT_EQ(list.raw.find("Too large"), std::string::npos);
  EXPECT_NE(list.raw.find("Chunked"), std::string::npos);
}

TEST(EmulatorConnections, StopsWithinASecondWhateverTheClientsDoAndSavesTheState) {
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir dir;
    const std::string state = dir.File("state.json");
    Emulator emu({"--state", state, "--fault", "/big=big", "--fault", "/hang=hang"});
    Session s(emu);
    ASSERT_EQ(s.Post("/api/v1-beta/catalogs", JSON{{"label", "Saved"}, {"resource_group_id", "rg"}}).status, 201);
    const int port = PortOf(emu);
    SlowClients slow(port, 10, 100);
    // An answer of 50 MiB that its client does not read, and a request that
    // is never answered.
    Raw unread(port);
    ASSERT_TRUE(unread.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    Raw hung(port);
    ASSERT_TRUE(hung.Send("GET /hang HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto t0 = Clock::now();
    EXPECT_EQ(emu.Signal(sig, 3000), std::optional<int>(0)) << "signal " << sig << "; " << emu.Stderr();
    EXPECT_LT(Millis(Clock::now() - t0), 1000) << "signal " << sig;
    std::ifstream in(state);
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("\"Saved\""), std::string::npos) << "signal " << sig;
  }
}

}  // namespace
}  // namespace emutest
