// Answers read from files (--static-root): a GET whose path names a regular
// file below the folder is answered with that file's bytes, after the same
// token check as the services' answers and with the headers of a service
// answer. Benchmarks serve the large answers they time this way, so that
// what they time is the client rather than the emulator's rendering.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace emu {

class Server;

class StaticAnswers {
 public:
  explicit StaticAnswers(std::string root) : root_(std::move(root)) {}

  // True when the request names a file below the root; the answer is then
  // in `res` (the file, or the refusal of a missing or bad token).
  bool Handle(Server& server, const httplib::Request& req, httplib::Response& res);

 private:
  // What is made of a file at its first request (hard links to one file
  // share it): its gzip form, and whether the services would stream it.
  struct Prepared {
    std::shared_ptr<const std::string> gzip;
    bool chunked = false;
  };
  std::optional<Prepared> Prepare(const std::string& path, const std::string& text);

  std::string root_;
  std::mutex mu_;
  // (device, inode, size, modification time) -> what was made of the file
  std::map<std::tuple<uint64_t, uint64_t, int64_t, int64_t>, Prepared> prepared_;
};

}  // namespace emu
