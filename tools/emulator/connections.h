// Connections of the emulator's servers. A connection holds a worker thread
// only while one of its requests is answered: until a request has arrived
// whole (head and body), and between the requests of a kept-alive
// connection, it waits in one of a few polling threads, which also make the
// TLS handshakes. So slow and idle clients cost a socket each, not a worker,
// and every request must arrive within a deadline of its first byte.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace emu {

struct ConnectionLimits {
  std::size_t workers = 32;          // requests answered at once
  std::size_t pollers = 4;           // threads that hold the waiting connections
  std::size_t maxConnections = 1024;  // open at once; more are refused at once
  // A request must have arrived whole this long after its first byte (the
  // first request of a connection: after the connection was taken up).
  std::chrono::milliseconds requestDeadline{10000};
  // A kept-alive connection is closed after this long without a request.
  std::chrono::milliseconds idleTimeout{5000};
  // Every write of an answer must get on within this long (within a second
  // while whole requests wait for a worker).
  std::chrono::milliseconds writeTimeout{10000};
  // A new connection waits this long before its handshake (--latency).
  std::chrono::milliseconds acceptDelay{0};
  std::size_t maxBody = 1 << 20;  // larger bodies, also chunked ones, get 413
  std::size_t maxHead = 64 << 10;  // request line and headers
  std::size_t requestsPerConnection = 10000;
  // Called on the accepting thread for every accepted connection.
  std::function<void()> onAccept;
};

// Where a request ends in the bytes received so far, and the request as the
// HTTP layer is to read it. Exposed for the tests of the framing.
class RequestScanner {
 public:
  enum class Result {
    kMore,      // not whole yet
    kReady,     // whole: Size() bytes
    kTooLarge,  // the body is over the limit; Size() is the head
    kBad,       // not a request that can be framed (the connection ends)
  };
  RequestScanner(std::size_t maxBody, std::size_t maxHead) : maxBody_(maxBody), maxHead_(maxHead) {}

  // `in` holds the bytes received from the request's first one on; it only
  // grows between calls until Reset. Resumes where the last call stopped.
  Result Scan(std::string_view in);
  std::size_t Size() const { return end_; }
  // The head without "Expect: 100-continue" (the answer to it is sent by the
  // poller); a chunked body over the limit becomes a Content-Length over
  // the limit, which the HTTP layer answers with 413 without reading on.
  std::string Presented(std::string_view in, Result result) const;
  // The client waits for "100 Continue" before it sends the body.
  bool WantsContinue() const { return expect_ && stage_ != Stage::kHead && (chunked_ || length_ > 0); }
  void Reset() { *this = RequestScanner(maxBody_, maxHead_); }

 private:
  enum class Stage { kHead, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailer };
  // The next line from pos_ (without its line break), or false.
  bool NextLine(std::string_view in, std::string_view& line, std::size_t& start);
  void HeaderLine(std::string_view line, std::size_t start, std::size_t end);

  std::size_t maxBody_;
  std::size_t maxHead_;
  Stage stage_ = Stage::kHead;
  std::size_t pos_ = 0;
  std::size_t lines_ = 0;
  std::size_t headEnd_ = 0;
  std::size_t end_ = 0;
  bool chunked_ = false;
  bool seenTE_ = false;
  bool seenLength_ = false;
  bool badLength_ = false;
  bool expect_ = false;
  unsigned long long length_ = 0;
  unsigned long long chunkLeft_ = 0;
  unsigned long long decoded_ = 0;
  // Head lines left out of the presented head: [start, end) with line break.
  std::pair<std::size_t, std::size_t> dropped_[8];
  std::size_t droppedCount_ = 0;
};

// Answers the one request that `strm` reads with the HTTP layer; false when
// the connection must end.
using ServeFunction =
    std::function<bool(httplib::Stream&, bool closeConnection, bool& connectionClosed,
                       const std::function<void(httplib::Request&)>& setup)>;

// The pool of pollers and workers of one server; started when the server's
// loop starts, stopped (every connection closed, every worker joined) when it
// ends.
class ConnectionPool {
 public:
  ConnectionPool(ConnectionLimits limits, SSL_CTX* tls, ServeFunction serve);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  void Start();
  // Takes an accepted socket (closes it when refused).
  void Adopt(int fd);
  // Closes every connection, cuts short the answers being written, joins
  // every thread.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A server of the HTTP library (plain or TLS) whose connections go through
// a ConnectionPool.
template <class Base>
class PooledServer final : public Base {
 public:
  template <class... Args>
  explicit PooledServer(ConnectionLimits limits, Args&&... args) : Base(std::forward<Args>(args)...) {
    SSL_CTX* tls = nullptr;
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) tls = this->ssl_context();
    pool_ = std::make_unique<ConnectionPool>(
        std::move(limits), tls,
        [this](httplib::Stream& strm, bool close, bool& closed, const std::function<void(httplib::Request&)>& setup) {
          return this->process_request(strm, close, closed, setup);
        });
    this->new_task_queue = [this] { return new Queue(*pool_); };
  }

 private:
  // The listening loop hands every accepted socket to the pool at once.
  class Queue final : public httplib::TaskQueue {
   public:
    explicit Queue(ConnectionPool& pool) : pool_(pool) { pool_.Start(); }
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { pool_.Stop(); }

   private:
    ConnectionPool& pool_;
  };

  bool process_and_close_socket(socket_t sock) override {
    pool_->Adopt(sock);
    return true;
  }

  std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace emu
