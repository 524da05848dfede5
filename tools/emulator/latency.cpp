// Network distance and connection accounting: every answer waits before it
// is written, as across a real network (the wait before the handshake of a
// new connection is the connection pool's); every accepted connection is
// counted and, when asked, logged.
#include <atomic>
#include <chrono>
#include <memory>

#include "tools/emulator/server.h"
#include "tools/emulator/util.h"

namespace emu {

std::function<void()> ConnectionCounter(Server& server) {
  // One count over the life of the server, whatever server the pool serves.
  auto accepted = std::make_shared<std::atomic<uint64_t>>(0);
  return [&server, accepted] {
    const uint64_t number = ++*accepted;
    if (server.Opts().logConnections) server.WriteLog(Now().Format() + " - CONNECT #" + std::to_string(number) + "\n");
  };
}

void InstallLatency(Server& server, httplib::Server& http) {
  const std::chrono::milliseconds delay(server.Opts().latencyMs);
  if (delay.count() > 0) {
    // Called for every answer, also errors, just before it is written; a
    // stop ends the wait.
    http.set_post_routing_handler([&server, delay](const httplib::Request&, httplib::Response&) {
      server.Pause(delay);
    });
  }
}

}  // namespace emu
