// Network distance and connection accounting: every new connection waits
// before its (TLS) handshake and every answer waits before it is written, as
// across a real network; every accepted connection is counted and, when
// asked, logged.
#include <atomic>
#include <chrono>
#include <thread>

#include "tools/emulator/server.h"
#include "tools/emulator/util.h"

namespace emu {

namespace {

// Workers for connections: each keeps a connection for as long as the client
// keeps it alive, so there are enough for the clients of a test or a
// benchmark (several connections each) at once.
constexpr std::size_t kConnectionWorkers = 32;
constexpr std::size_t kRequestsPerConnection = 10000;

// Runs each accepted connection on the pool, after the connection delay.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  ConnectionQueue(Server& server, std::chrono::milliseconds delay)
      : server_(server), delay_(delay), pool_(kConnectionWorkers) {}

  void enqueue(std::function<void()> serve) override {
    const uint64_t number = ++accepted_;
    if (server_.Opts().logConnections) server_.WriteLog(Now().Format() + " - CONNECT #" + std::to_string(number) + "\n");
    pool_.enqueue([delay = delay_, serve = std::move(serve)] {
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      serve();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  Server& server_;
  std::chrono::milliseconds delay_;
  httplib::ThreadPool pool_;
  // Over the life of the server (the task queue is made anew for each run
  // of the listening loop, the count is not).
  static inline std::atomic<uint64_t> accepted_{0};
};

}  // namespace

void InstallLatency(Server& server, httplib::Server& http) {
  const std::chrono::milliseconds delay(server.Opts().latencyMs);
  // A connection carries as many requests as the client sends over it, as
  // with the services (the library's default closes it after five).
  http.set_keep_alive_max_count(kRequestsPerConnection);
  http.new_task_queue = [&server, delay] { return new ConnectionQueue(server, delay); };
  if (delay.count() > 0) {
    // Called for every answer, also errors, just before it is written.
    http.set_post_routing_handler([delay](const httplib::Request&, httplib::Response&) {
      std::this_thread::sleep_for(delay);
    });
  }
}

}  // namespace emu
