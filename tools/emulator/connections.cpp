#include "tools/emulator/connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace emu {

namespace {

using Clock = std::chrono::steady_clock;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal or hexadecimal digits at the start of `s`; false without any or on
// overflow (`value` is then past every limit).
bool ParseNumber(std::string_view s, int base, unsigned long long& value) {
  value = 0;
  std::size_t digits = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      break;
    }
    if (value > (~0ULL - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
      value = ~0ULL;
      return false;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    ++digits;
  }
  return digits > 0;
}

}  // namespace

// ---- Request framing ----

bool RequestScanner::NextLine(std::string_view in, std::string_view& line, std::size_t& start) {
  std::size_t nl = in.find('\n', pos_);
  if (nl == std::string_view::npos) return false;
  start = pos_;
  line = in.substr(pos_, nl - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = nl + 1;
  return true;
}

void RequestScanner::HeaderLine(std::string_view line, std::size_t start, std::size_t end) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = Trim(line.substr(0, colon));
  std::string_view value = Trim(line.substr(colon + 1));
  auto drop = [&] {
    if (droppedCount_ < std::size(dropped_)) dropped_[droppedCount_++] = {start, end};
  };
  // The first of each header counts, as with the HTTP layer.
  if (EqualsIgnoreCase(name, "Content-Length")) {
    if (seenLength_) return;
    seenLength_ = true;
    if (!ParseNumber(value, 10, length_) && length_ != ~0ULL) badLength_ = true;
  } else if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
    if (seenTE_) return;
    seenTE_ = true;
    chunked_ = EqualsIgnoreCase(value, "chunked");
  } else if (EqualsIgnoreCase(name, "Expect") && EqualsIgnoreCase(value, "100-continue")) {
    expect_ = true;
    drop();
  }
}

RequestScanner::Result RequestScanner::Scan(std::string_view in) {
  std::string_view line;
  std::size_t start = 0;
  while (true) {
    switch (stage_) {
      case Stage::kHead:
        if (!NextLine(in, line, start)) return in.size() > maxHead_ ? Result::kBad : Result::kMore;
        if (pos_ > maxHead_ || ++lines_ > 1000) return Result::kBad;
        if (!line.empty()) {
          if (lines_ > 1) HeaderLine(line, start, pos_);
          break;
        }
        headEnd_ = pos_;
        if (lines_ == 1) return Result::kBad;  // no request line
        if (chunked_) {
          stage_ = Stage::kChunkSize;
          break;
        }
        if (badLength_) return Result::kBad;
        if (length_ > maxBody_) {
          end_ = headEnd_;
          return Result::kTooLarge;
        }
        stage_ = Stage::kBody;
        break;
      case Stage::kBody:
        if (in.size() - headEnd_ < length_) return Result::kMore;
        end_ = headEnd_ + static_cast<std::size_t>(length_);
        return Result::kReady;
      case Stage::kChunkSize: {
        if (!NextLine(in, line, start)) {
          if (in.size() - pos_ > 1024) return Result::kBad;
          return Result::kMore;
        }
        if (pos_ - start > 1024) return Result::kBad;
        unsigned long long size = 0;
        if (!ParseNumber(Trim(line), 16, size)) {
          if (size == ~0ULL) {
            end_ = headEnd_;
            return Result::kTooLarge;
          }
          return Result::kBad;
        }
        if (size == 0) {
          stage_ = Stage::kTrailer;
          break;
        }
        decoded_ += size;
        // The framing of tiny chunks counts as well: a body may not take
        // more than twice the limit on the wire.
        if (decoded_ > maxBody_ || pos_ - headEnd_ > 2 * maxBody_ + 4096) {
          end_ = headEnd_;
          return Result::kTooLarge;
        }
        chunkLeft_ = size;
        stage_ = Stage::kChunkData;
        break;
      }
      case Stage::kChunkData: {
        std::size_t have = in.size() - pos_;
        if (have < chunkLeft_) {
          pos_ += have;
          chunkLeft_ -= have;
          return Result::kMore;
        }
        pos_ += static_cast<std::size_t>(chunkLeft_);
        chunkLeft_ = 0;
        stage_ = Stage::kChunkEnd;
        break;
      }
      case Stage::kChunkEnd: {
        // The line break after a chunk's data, and nothing else.
        std::string_view rest = in.substr(pos_);
        if (rest.starts_with("\r\n") || rest.starts_with("\n")) {
          pos_ += rest[0] == '\r' ? 2 : 1;
          stage_ = Stage::kChunkSize;
          break;
        }
        return rest.empty() || rest == "\r" ? Result::kMore : Result::kBad;
      }
      case Stage::kTrailer:
        if (!NextLine(in, line, start)) return in.size() - pos_ > maxHead_ ? Result::kBad : Result::kMore;
        if (pos_ - headEnd_ > 2 * maxBody_ + 4096 + maxHead_) return Result::kBad;
        if (!line.empty()) break;
        end_ = pos_;
        return Result::kReady;
    }
  }
}

std::string RequestScanner::Presented(std::string_view in, Result result) const {
  if (result == Result::kBad) return std::string(in);
  std::string out;
  out.reserve(end_ + 64);
  // The head's line break style, for a line put in.
  std::size_t blank = headEnd_ >= 2 && in[headEnd_ - 2] == '\r' ? headEnd_ - 2 : headEnd_ - 1;
  std::size_t at = 0;
  for (std::size_t i = 0; i < droppedCount_; ++i) {
    out.append(in.substr(at, dropped_[i].first - at));
    at = dropped_[i].second;
  }
  out.append(in.substr(at, blank - at));
  if (result == Result::kTooLarge && chunked_) {
    // The HTTP layer reads a chunked body whatever its size; told of a
    // length over the limit, it answers 413 at once.
    out.append("Content-Length: " + std::to_string(maxBody_ + 1) + "\r\n");
    // Transfer-Encoding must not stand beside it: drop those lines.
    std::string cleaned;
    cleaned.reserve(out.size());
    std::size_t lineStart = 0;
    while (lineStart < out.size()) {
      std::size_t nl = out.find('\n', lineStart);
      std::size_t lineEnd = nl == std::string::npos ? out.size() : nl + 1;
      std::string_view l(out.data() + lineStart, lineEnd - lineStart);
      std::size_t colon = l.find(':');
      if (lineStart == 0 || colon == std::string_view::npos ||
          !EqualsIgnoreCase(Trim(l.substr(0, colon)), "Transfer-Encoding")) {
        cleaned.append(l);
      }
      lineStart = lineEnd;
    }
    out = std::move(cleaned);
  }
  out.append(in.substr(blank, headEnd_ - blank));
  if (result == Result::kReady) out.append(in.substr(headEnd_, end_ - headEnd_));
  return out;
}

// ---- Connections ----

namespace {

enum class Phase {
  kDelayed,    // waits before its handshake (--latency)
  kHandshake,  // TLS handshake
  kWaiting,    // waits for (the rest of) a request
  kDraining,   // answered and closing: what the client still sends is read and dropped
};

struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::size_t poller = 0;
  Phase phase = Phase::kDelayed;
  bool wantWrite = false;  // TLS: the socket must be writable to go on
  bool begun = false;      // a request has begun to arrive
  bool continued = false;  // "100 Continue" was sent for the request
  std::string in;          // received, not yet served
  std::size_t served = 0;
  std::size_t drained = 0;
  Clock::time_point deadline;
  Clock::time_point since;  // waiting since (for the choice of a connection to release)
  RequestScanner scanner;

  Connection(int sock, const ConnectionLimits& l) : fd(sock), scanner(l.maxBody, l.maxHead) {}
  ~Connection() {
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

using ConnectionPtr = std::unique_ptr<Connection>;

enum class IO { kData, kWait, kClosed };

// Reads what is there without waiting.
IO ReadSome(Connection& c, char* buf, std::size_t size, std::size_t& got) {
  got = 0;
  c.wantWrite = false;
  // A connection that drains has ended its TLS session: raw bytes are dropped.
  if (c.ssl == nullptr || c.phase == Phase::kDraining) {
    ssize_t n = ::recv(c.fd, buf, size, 0);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return IO::kData;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return IO::kWait;
    return IO::kClosed;
  }
  ERR_clear_error();
  int n = SSL_read(c.ssl, buf, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    return IO::kData;
  }
  int err = SSL_get_error(c.ssl, n);
  if (err == SSL_ERROR_WANT_READ) return IO::kWait;
  if (err == SSL_ERROR_WANT_WRITE) {
    c.wantWrite = true;
    return IO::kWait;
  }
  return IO::kClosed;
}

// How long an answer may stall while whole requests wait for a worker:
// a client that does not read its answer must not keep a worker from them.
constexpr auto kCrowdedStall = std::chrono::milliseconds(1000);

// Whole requests waiting for a worker, or null where none can wait.
using Waiting = const std::atomic<std::size_t>*;

// Waits for the socket to be ready for `events`: up to `timeout`, or up to
// kCrowdedStall while requests wait for a worker. False on a time-out or an
// error.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout, Waiting waiting) {
  const auto start = Clock::now();
  while (true) {
    const auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    auto limit = timeout;
    if (waiting != nullptr && waiting->load() > 0) limit = std::min(limit, kCrowdedStall);
    if (stalled >= limit) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<long>(100, (limit - stalled).count())));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) return false;
    if (n > 0 && (p.revents & events) != 0) return true;
  }
}

// Writes `size` bytes, waiting for room as long as each write gets on.
bool WriteAll(Connection& c, const char* data, std::size_t size, std::chrono::milliseconds timeout, Waiting waiting) {
  std::size_t done = 0;
  while (done < size) {
    if (c.ssl == nullptr) {
      ssize_t n = ::send(c.fd, data + done, size - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(c.fd, POLLOUT, timeout, waiting)) continue;
      return false;
    }
    ERR_clear_error();
    int n = SSL_write(c.ssl, data + done, static_cast<int>(std::min<std::size_t>(size - done, 1 << 30)));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    int err = SSL_get_error(c.ssl, n);
    if (err == SSL_ERROR_WANT_WRITE && WaitFor(c.fd, POLLOUT, timeout, waiting)) continue;
    if (err == SSL_ERROR_WANT_READ && WaitFor(c.fd, POLLIN, timeout, waiting)) continue;
    return false;
  }
  return true;
}

void Addresses(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
               : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ip.clear();
  port = -1;
  if (r != 0) return;
  char text[INET6_ADDRSTRLEN] = {0};
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// An answer from which on the free memory of the heaps is handed back.
constexpr std::size_t kLargeAnswer = std::size_t{256} << 10;

// The stream the HTTP layer serves one request over: it reads the request
// the poller gathered (and nothing after it), and writes to the connection.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(Connection& c, std::string request, std::chrono::milliseconds writeTimeout, Waiting waiting)
      : c_(c), request_(std::move(request)), writeTimeout_(writeTimeout), waiting_(waiting) {}

  bool is_readable() const override { return pos_ < request_.size(); }
  bool is_writable() const override { return WaitFor(c_.fd, POLLOUT, writeTimeout_, waiting_); }
  ssize_t read(char* ptr, size_t size) override {
    std::size_t n = std::min(size, request_.size() - pos_);
    std::copy_n(request_.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!WriteAll(c_, ptr, size, writeTimeout_, waiting_)) return -1;
    written_ += size;
    return static_cast<ssize_t>(size);
  }
  // Bytes of the answer written so far.
  std::size_t Written() const { return written_; }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { Addresses(c_.fd, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Addresses(c_.fd, false, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  Connection& c_;
  std::string request_;
  std::size_t pos_ = 0;
  std::size_t written_ = 0;
  std::chrono::milliseconds writeTimeout_;
  Waiting waiting_;
};

struct Job {
  ConnectionPtr conn;
  std::string request;
  bool closeAfter = false;  // the request was not read whole: answer, then drain
};

constexpr auto kDrainTime = std::chrono::milliseconds(1000);
constexpr std::size_t kDrainBytes = std::size_t{4} << 20;

}  // namespace

struct ConnectionPool::State {
  ConnectionLimits limits;
  SSL_CTX* tls;
  ServeFunction serve;

  std::atomic<bool> stopping{false};
  bool started = false;

  // Connections taken up or given back, per poller, with its wake-up.
  struct Poller {
    std::mutex mu;
    std::vector<ConnectionPtr> incoming;
    int wake = -1;
    std::thread thread;
    std::vector<ConnectionPtr> parked;  // the poller thread's own
  };
  std::vector<std::unique_ptr<Poller>> pollers;
  std::atomic<std::size_t> nextPoller{0};
  std::atomic<std::size_t> open{0};  // connections anywhere in the pool

  // Requests whole and waiting for a worker; connections being served.
  std::mutex mu;
  std::condition_variable ready;
  std::deque<Job> jobs;
  std::atomic<std::size_t> waiting{0};  // jobs.size(), read without the lock
  std::set<Connection*> busy;
  std::vector<std::thread> workers;

  void Wake(Poller& p) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(p.wake, &one, sizeof one);
  }

  void GiveBack(ConnectionPtr c) {
    Poller& p = *pollers[c->poller];
    {
      std::lock_guard lock(p.mu);
      p.incoming.push_back(std::move(c));
    }
    Wake(p);
  }

  void Close(ConnectionPtr c) {
    c.reset();
    --open;
  }

  // The connection's request is whole (or cannot become so): to a worker.
  void Dispatch(ConnectionPtr c, RequestScanner::Result result) {
    Job job;
    job.request = c->scanner.Presented(c->in, result);
    job.closeAfter = result != RequestScanner::Result::kReady;
    if (result == RequestScanner::Result::kReady) {
      c->in.erase(0, c->scanner.Size());
    } else {
      c->in.clear();
    }
    c->scanner.Reset();
    c->begun = false;
    c->continued = false;
    job.conn = std::move(c);
    {
      std::lock_guard lock(mu);
      jobs.push_back(std::move(job));
      waiting = jobs.size();
    }
    ready.notify_one();
  }

  // Frames what has arrived; dispatches a whole request. False: close.
  bool Frame(ConnectionPtr& c, Clock::time_point now) {
    if (c->in.empty()) return true;
    if (!c->begun) {
      c->begun = true;
      c->deadline = now + limits.requestDeadline;
    }
    auto result = c->scanner.Scan(c->in);
    if (result == RequestScanner::Result::kMore) {
      if (c->scanner.WantsContinue() && !c->continued) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        c->continued = true;
        if (!WriteAll(*c, kContinue.data(), kContinue.size(), std::chrono::milliseconds(100), nullptr)) return false;
      }
      return true;
    }
    Dispatch(std::move(c), result);
    return true;
  }

  // Reads what the connection has; false: close it.
  bool Receive(ConnectionPtr& c, Clock::time_point now) {
    char buf[16384];
    // Enough for a whole request at most, so that one connection cannot
    // gather more than that.
    const std::size_t cap = limits.maxHead + 2 * limits.maxBody + 8192;
    while (c) {
      std::size_t got = 0;
      IO io = ReadSome(*c, buf, sizeof buf, got);
      if (io == IO::kClosed) return false;
      if (io == IO::kWait) return true;
      if (c->phase == Phase::kDraining) {
        c->drained += got;
        if (c->drained > kDrainBytes) return false;
        continue;
      }
      c->in.append(buf, got);
      if (!Frame(c, now)) return false;
      if (c && c->in.size() > cap) return false;
    }
    return true;
  }

  // Goes on with a connection whose socket is ready (or whose time has
  // come); false: close it.
  bool Advance(ConnectionPtr& c, Clock::time_point now) {
    switch (c->phase) {
      case Phase::kDelayed:
        if (now < c->deadline) return true;
        c->deadline = now + limits.requestDeadline;
        if (tls == nullptr) {
          c->phase = Phase::kWaiting;
          return Receive(c, now);
        }
        c->ssl = SSL_new(tls);
        if (c->ssl == nullptr || SSL_set_fd(c->ssl, c->fd) != 1) return false;
        SSL_set_mode(c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE);
        SSL_set_accept_state(c->ssl);
        c->phase = Phase::kHandshake;
        [[fallthrough]];
      case Phase::kHandshake: {
        ERR_clear_error();
        int r = SSL_do_handshake(c->ssl);
        if (r != 1) {
          int err = SSL_get_error(c->ssl, r);
          c->wantWrite = err == SSL_ERROR_WANT_WRITE;
          return err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE;
        }
        c->wantWrite = false;
        c->phase = Phase::kWaiting;
        return Receive(c, now);
      }
      case Phase::kWaiting:
      case Phase::kDraining:
        return Receive(c, now);
    }
    return false;
  }

  // Makes room for one connection: closes the one that has waited longest
  // for its next request. False when none waits so.
  bool ReleaseIdle(Poller& p) {
    auto oldest = p.parked.end();
    for (auto it = p.parked.begin(); it != p.parked.end(); ++it) {
      Connection& c = **it;
      if (c.phase == Phase::kWaiting && !c.begun && c.served > 0 &&
          (oldest == p.parked.end() || c.since < (*oldest)->since)) {
        oldest = it;
      }
    }
    if (oldest == p.parked.end()) return false;
    Close(std::move(*oldest));
    p.parked.erase(oldest);
    return true;
  }

  void PollLoop(Poller& p) {
    std::vector<pollfd> fds;
    std::vector<ConnectionPtr> arrived;
    while (!stopping) {
      {
        std::lock_guard lock(p.mu);
        arrived.swap(p.incoming);
      }
      Clock::time_point now = Clock::now();
      for (auto& c : arrived) {
        if (c->phase == Phase::kDelayed && open > limits.maxConnections && !ReleaseIdle(p)) {
          Close(std::move(c));  // refused: every other connection has a request going
          continue;
        }
        // A connection back from a worker may hold the next request already
        // (pipelined, or read by the TLS layer): framed at once.
        if (c->phase == Phase::kWaiting && (!Frame(c, now) || (c && !Receive(c, now)))) {
          if (c) Close(std::move(c));
          continue;
        }
        if (c) p.parked.push_back(std::move(c));
      }
      arrived.clear();

      fds.clear();
      fds.push_back({p.wake, POLLIN, 0});
      Clock::time_point next = now + std::chrono::seconds(1);
      for (auto& c : p.parked) {
        short events = c->phase == Phase::kDelayed ? 0 : (c->wantWrite ? POLLOUT : POLLIN);
        fds.push_back({c->fd, events, 0});
        next = std::min(next, c->deadline);
      }
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + std::chrono::milliseconds(1);
      int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, wait.count())));
      if (n < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(p.wake, &count, sizeof count);
      }
      now = Clock::now();
      for (std::size_t i = 0; i < p.parked.size(); ++i) {
        ConnectionPtr& c = p.parked[i];
        const short revents = fds[i + 1].revents;
        bool keep = true;
        if (c->phase == Phase::kDelayed) {
          keep = (revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && Advance(c, now);
        } else if (revents != 0) {
          keep = Advance(c, now);
        }
        if (keep && c && now >= c->deadline) keep = false;  // the request, the wait or the drain took too long
        if (!keep && c) Close(std::move(c));
      }
      std::erase_if(p.parked, [](const ConnectionPtr& c) { return c == nullptr; });
    }
    for (auto& c : p.parked) Close(std::move(c));
    p.parked.clear();
    std::lock_guard lock(p.mu);
    for (auto& c : p.incoming) Close(std::move(c));
    p.incoming.clear();
  }

  void WorkLoop() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(mu);
        ready.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        waiting = jobs.size();
        busy.insert(job.conn.get());
      }
      Connection& c = *job.conn;
      const bool closeConnection = job.closeAfter || c.served + 1 >= limits.requestsPerConnection;
      bool closed = false;
      bool ok = false;
      std::size_t written = 0;
      {
        RequestStream stream(c, std::move(job.request), limits.writeTimeout, &waiting);
        ok = serve(stream, closeConnection, closed, [&c](httplib::Request& req) { req.ssl = c.ssl; });
        written = stream.Written();
      }
      // A large answer was built as a document of many small pieces on this
      // worker's own heap, which the C library keeps once they are freed:
      // over a few dozen workers that grew the emulator by gigabytes. The
      // free memory goes back to the system after each such answer.
      if (written >= kLargeAnswer) malloc_trim(0);
      ++c.served;
      {
        std::lock_guard lock(mu);
        busy.erase(&c);
      }
      Clock::time_point now = Clock::now();
      if (stopping || !ok || closed || closeConnection) {
        if (!job.closeAfter || stopping) {
          Close(std::move(job.conn));
          continue;
        }
        // What the client still sends is read and dropped for a moment, so
        // that it reads the answer before the connection ends.
        if (c.ssl != nullptr) SSL_shutdown(c.ssl);
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::kDraining;
        c.deadline = now + kDrainTime;
      } else {
        c.phase = Phase::kWaiting;
        c.since = now;
        c.deadline = now + limits.idleTimeout;
      }
      GiveBack(std::move(job.conn));
    }
  }
};

ConnectionPool::ConnectionPool(ConnectionLimits limits, SSL_CTX* tls, ServeFunction serve)
    : state_(std::make_unique<State>()) {
  state_->limits = std::move(limits);
  state_->tls = tls;
  state_->serve = std::move(serve);
}

ConnectionPool::~ConnectionPool() { Stop(); }

void ConnectionPool::Start() {
  State& s = *state_;
  if (s.started) return;
  s.started = true;
  s.stopping = false;
  const std::size_t pollers = std::max<std::size_t>(1, s.limits.pollers);
  for (std::size_t i = 0; i < pollers; ++i) {
    auto p = std::make_unique<State::Poller>();
    p->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s.pollers.push_back(std::move(p));
  }
  for (auto& p : s.pollers) {
    State::Poller* raw = p.get();
    p->thread = std::thread([&s, raw] { s.PollLoop(*raw); });
  }
  for (std::size_t i = 0; i < std::max<std::size_t>(1, s.limits.workers); ++i) {
    s.workers.emplace_back([&s] { s.WorkLoop(); });
  }
}

void ConnectionPool::Adopt(int fd) {
  State& s = *state_;
  if (s.limits.onAccept) s.limits.onAccept();
  // Past the limit the poller releases an idle connection or refuses this
  // one; far past it (the pollers behind), it is refused here.
  if (!s.started || s.stopping || s.open >= s.limits.maxConnections + 64) {
    ::close(fd);
    return;
  }
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  ++s.open;
  auto c = std::make_unique<Connection>(fd, s.limits);
  c->poller = s.nextPoller++ % s.pollers.size();
  c->phase = Phase::kDelayed;
  c->since = Clock::now();
  c->deadline = c->since + s.limits.acceptDelay;
  s.GiveBack(std::move(c));
}

void ConnectionPool::Stop() {
  State& s = *state_;
  if (!s.started) return;
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
    // Answers being written end at once.
    for (Connection* c : s.busy) ::shutdown(c->fd, SHUT_RDWR);
  }
  s.ready.notify_all();
  for (auto& p : s.pollers) s.Wake(*p);
  for (auto& p : s.pollers) {
    if (p->thread.joinable()) p->thread.join();
  }
  for (auto& w : s.workers) {
    if (w.joinable()) w.join();
  }
  s.workers.clear();
  for (auto& j : s.jobs) s.Close(std::move(j.conn));
  s.jobs.clear();
  for (auto& p : s.pollers) {
    for (auto& c : p->incoming) s.Close(std::move(c));
    ::close(p->wake);
  }
  s.pollers.clear();
  s.started = false;
}

}  // namespace emu
