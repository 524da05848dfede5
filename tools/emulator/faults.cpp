#include "tools/emulator/faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <zlib.h>

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tools/emulator/util.h"

namespace emu {

namespace {

// Not one of the exact types the HTTP library compresses by itself: fault
// answers go on the wire byte for byte as written here.
constexpr const char* kJSONType = "application/json; charset=utf-8";

// How late a slow answer comes.
constexpr int kSlowAnswerMs = 4000;

struct ModeName {
  FaultMode mode;
  std::string_view name;
  std::string_view help;
};

constexpr ModeName kModes[] = {
    {FaultMode::kHang, "hang", "the request is accepted, never answered"},
    {FaultMode::kStall, "stall", "status line and headers, then nothing"},
    {FaultMode::kReset, "reset", "part of the body, then a connection reset"},
    {FaultMode::kBadJSON, "badjson", "200, a body that is not JSON"},
    {FaultMode::kTruncated, "truncated", "200, a JSON answer cut short"},
    {FaultMode::kHTML500, "html500", "500, an HTML error page"},
    {FaultMode::kBig, "big", "200, 50 MiB chunked (an unclosed JSON array)"},
    {FaultMode::kGzipBomb, "gzipbomb", "200, gzip that inflates to 320 MiB"},
    {FaultMode::kRedirect, "redirect", "302 (307 unless GET) to a second listener"},
    {FaultMode::kTrickle, "trickle", "a small JSON answer, one byte a second"},
    {FaultMode::kSlow, "slow", "the usual answer, four seconds late"},
};

// Headers that carry credentials or identity.
bool IsCredentialHeader(const std::string& name) {
  const std::string lower = ToLower(name);
  if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
      lower.starts_with("x-auth")) {
    return true;
  }
  for (const char* word : {"token", "secret", "password", "passcode", "apikey", "session"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

int PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

std::string AddressOf(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  }
  return text;
}

// The socket of the connection that carries `req`, or -1. With TLS the
// session knows it; plain connections are found by their two addresses.
int ConnectionSocket(const httplib::Request& req) {
  if (req.ssl != nullptr) return SSL_get_fd(req.ssl);
  rlimit lim{};
  int top = 4096;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    top = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536));
  }
  for (int fd = 3; fd < top; ++fd) {
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLen = sizeof peer;
    socklen_t localLen = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (PortOf(peer) == req.remote_port && PortOf(local) == req.local_port && AddressOf(peer) == req.remote_addr) {
      return fd;
    }
  }
  return -1;
}

// True once the client has closed or reset its side.
bool PeerGone(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Resets the connection now: the peer sees a reset, not an orderly end. The
// socket stays open (unconnected) for its owner to close.
void ResetConnection(int fd) {
  if (fd < 0) return;
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  sockaddr unspec{};
  unspec.sa_family = AF_UNSPEC;
  ::connect(fd, &unspec, sizeof unspec);
}

constexpr std::string_view kSmallList = R"({"offset":0,"limit":0,"total_count":0,"resource_count":0,"resources":[]})";

// Repeated catalog records for the big answer; every piece holds whole
// records, so pieces join into one long array.
const std::string& BigPiece() {
  static const std::string piece = [] {
    const std::string record = R"({"id":"big","label":"A record of a very large answer"},)";
    std::string out;
    out.reserve(record.size() * 1200);
    for (int i = 0; i < 1200; ++i) out += record;
    return out;
  }();
  return piece;
}

// gzip of "[", kGzipBombBlocks MiB of blanks and "]": an empty JSON array
// that inflates past 320 MiB, from about 330 KiB. The blanks are one
// compressed block after a full flush (self-contained, byte-aligned),
// repeated; the trailer's checksum is combined from the pieces'.
const std::string& GzipBomb() {
  static const std::string bomb = [] {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::string blanks(kBlock, ' ');
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    auto run = [&zs](std::string_view data, int flush) {
      std::string out;
      char buf[1 << 16];
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      zs.avail_in = static_cast<uInt>(data.size());
      do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        deflate(&zs, flush);
        out.append(buf, sizeof buf - zs.avail_out);
      } while (zs.avail_out == 0 || zs.avail_in > 0);
      return out;
    };
    const std::string head = run("[", Z_FULL_FLUSH);
    const std::string block = run(blanks, Z_FULL_FLUSH);
    std::string tail = run("]", Z_FINISH);
    deflateEnd(&zs);
    if (tail.size() < 8) return std::string();
    tail.resize(tail.size() - 8);  // the trailer is written below

    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("["), 1);
    const uLong blockCRC = crc32(0, reinterpret_cast<const Bytef*>(blanks.data()), static_cast<uInt>(kBlock));
    std::string out = head;
    out.reserve(head.size() + block.size() * kGzipBombBlocks + tail.size() + 8);
    for (std::size_t i = 0; i < kGzipBombBlocks; ++i) {
      out += block;
      crc = crc32_combine(crc, blockCRC, static_cast<z_off_t>(kBlock));
    }
    out += tail;
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>("]"), 1), 1);
    const auto size = static_cast<uint32_t>((kGzipBombBlocks * kBlock + 2) & 0xffffffffu);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
    return out;
  }();
  return bomb;
}

}  // namespace

std::string_view FaultModeName(FaultMode mode) {
  for (const auto& m : kModes) {
    if (m.mode == mode) return m.name;
  }
  return "?";
}

std::expected<FaultRule, std::string> ParseFaultRule(std::string_view text) {
  const std::size_t eq = text.rfind('=');
  if (eq == std::string_view::npos) return std::unexpected("--fault wants PREFIX=MODE, got '" + std::string(text) + "'");
  FaultRule rule;
  rule.prefix = std::string(text.substr(0, eq));
  const std::string_view mode = text.substr(eq + 1);
  if (!rule.prefix.starts_with("/")) {
    return std::unexpected("--fault: the path prefix must begin with '/', got '" + rule.prefix + "'");
  }
  for (const auto& m : kModes) {
    if (m.name == mode) {
      rule.mode = m.mode;
      return rule;
    }
  }
  std::string known;
  for (const auto& m : kModes) known += " " + std::string(m.name);
  return std::unexpected("--fault: unknown mode '" + std::string(mode) + "'; known:" + known);
}

std::string FaultHelpText() {
  std::string out =
      "  --fault PREFIX=MODE        answer every request whose path begins with PREFIX\n"
      "                             with a fault; repeatable, the longest matching\n"
      "                             prefix wins (GET " +
      std::string(kFaultReportPath) +
      " is never faulted and\n"
      "                             reports the rules and what the redirect target\n"
      "                             received). MODE is one of:\n";
  for (const auto& m : kModes) {
    std::string name(m.name);
    name.resize(10, ' ');
    out += "                             " + name + std::string(m.help) + "\n";
  }
  out +=
      "                             The redirect target is a second listener on\n"
      "                             another port; it answers every request with a\n"
      "                             catalog list naming the credential headers that\n"
      "                             arrived (if any)\n";
  return out;
}

Faults::Faults(std::vector<FaultRule> rules, std::function<std::unique_ptr<httplib::Server>()> makeServer)
    : rules_(std::move(rules)), makeServer_(std::move(makeServer)) {}

Faults::~Faults() {
  Stop();
  if (targetThread_.joinable()) targetThread_.join();
}

const FaultRule* Faults::Match(const std::string& path) const {
  if (path.starts_with(kFaultReportPath)) return nullptr;
  const FaultRule* best = nullptr;
  for (const auto& rule : rules_) {
    if (path.starts_with(rule.prefix) && (best == nullptr || rule.prefix.size() > best->prefix.size())) best = &rule;
  }
  return best;
}

bool Faults::Pause(int ms) {
  std::unique_lock lock(mu_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  return !stopping_;
}

void Faults::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (target_) target_->stop();
}

void Faults::Record(const httplib::Request& req) {
  Arrival a;
  a.method = req.method;
  a.path = req.path;
  for (const auto& [name, value] : req.headers) {
    if (IsCredentialHeader(name)) a.credentials.push_back(name);
  }
  std::lock_guard lock(mu_);
  arrivals_.push_back(std::move(a));
}

std::string Faults::ReportJSON() {
  JSON rules = JSON::array();
  for (const auto& r : rules_) rules.push_back({{"prefix", r.prefix}, {"mode", std::string(FaultModeName(r.mode))}});
  JSON arrivals = JSON::array();
  std::lock_guard lock(mu_);
  for (const auto& a : arrivals_) {
    arrivals.push_back({{"method", a.method}, {"path", a.path}, {"credentials", a.credentials}});
  }
  JSON doc = {{"rules", rules},
              {"faulted", faulted_.load()},
              {"redirect_target", targetURL_},
              {"redirected", arrivals}};
  return doc.dump(2);
}

void Faults::InstallRoutes(httplib::Server& http) {
  http.Get(std::string(kFaultReportPath), [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(ReportJSON(), "application/json");
  });
}

std::expected<std::string, std::string> Faults::StartRedirectTarget(const std::string& host,
                                                                    const std::string& scheme) {
  const bool redirects =
      std::any_of(rules_.begin(), rules_.end(), [](const FaultRule& r) { return r.mode == FaultMode::kRedirect; });
  if (!redirects) return std::string();
  target_ = makeServer_();
  if (!target_ || !target_->is_valid()) return std::unexpected(std::string("cannot make the redirect target"));
  target_->set_read_timeout(10, 0);
  target_->set_write_timeout(10, 0);
  target_->set_keep_alive_timeout(5);
  // Every request is recorded and answered the same way, whatever its
  // method and path.
  target_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    Record(req);
    std::vector<std::string> names;
    for (const auto& [name, value] : req.headers) {
      if (IsCredentialHeader(name)) names.push_back(name);
    }
    std::string label = "Answer of the redirect target (no credentials arrived)";
    if (!names.empty()) {
      label = "Answer of the redirect target (credentials arrived:";
      for (const auto& n : names) label += " " + n;
      label += ")";
    }
    JSON body = {{"offset", 0},
                 {"limit", 1},
                 {"total_count", 1},
                 {"resource_count", 1},
                 {"resources", JSON::array({{{"id", "redirect-target"}, {"label", label}}})}};
    res.status = 200;
    res.set_header("Connection", "close");
    res.set_content(body.dump(), kJSONType);
    return httplib::Server::HandlerResponse::Handled;
  });
  const int port = target_->bind_to_any_port(host);
  if (port <= 0) return std::unexpected("cannot listen on " + host + " for the redirect target");
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  {
    std::lock_guard lock(mu_);
    targetURL_ = scheme + "://" + shownHost + ":" + std::to_string(port);
  }
  targetThread_ = std::thread([this] { target_->listen_after_bind(); });
  return targetURL_;
}

bool Faults::Handle(const httplib::Request& req, httplib::Response& res) {
  const FaultRule* rule = Match(req.path);
  if (rule == nullptr) return false;
  ++faulted_;
  if (rule->mode == FaultMode::kSlow) {
    // Then the request goes on to its route.
    Pause(kSlowAnswerMs);
    return false;
  }
  // The request body (if any) is never read: the connection ends with the
  // answer.
  res.set_header("Connection", "close");
  switch (rule->mode) {
    case FaultMode::kHang: {
      const int fd = ConnectionSocket(req);
      while (Pause(100) && !PeerGone(fd)) {
      }
      res.status = 503;
      return true;
    }
    case FaultMode::kStall: {
      res.status = 200;
      const int fd = ConnectionSocket(req);
      res.set_chunked_content_provider(kJSONType, [this, fd](std::size_t, httplib::DataSink&) {
        while (Pause(100) && !PeerGone(fd)) {
        }
        return false;
      });
      return true;
    }
    case FaultMode::kTrickle: {
      res.status = 200;
      const int fd = ConnectionSocket(req);
      res.set_content_provider(kSmallList.size(), kJSONType,
                               [this, fd](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // One byte at once, then a second's pause.
                                 if (offset > 0) {
                                   for (int i = 0; i < 10; ++i) {
                                     if (!Pause(100) || PeerGone(fd)) return false;
                                   }
                                 }
                                 return sink.write(kSmallList.data() + offset, 1);
                               });
      return true;
    }
    case FaultMode::kReset: {
      res.status = 200;
      const int fd = ConnectionSocket(req);
      const std::size_t announced = std::size_t{1} << 20;
      res.set_content_provider(announced, kJSONType, [fd](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset == 0) {
          const std::string& piece = BigPiece();
          std::string head = "[" + piece.substr(0, std::min<std::size_t>(piece.size(), 48 * 1024));
          return sink.write(head.data(), head.size());
        }
        ResetConnection(fd);
        return false;
      });
      return true;
    }
    case FaultMode::kBadJSON:
      res.status = 200;
      res.set_content(R"({"offset":0,"limit":20,"total_count":1,"resources":[{"id":"badjson",'label':'single quotes'}]})",
                      kJSONType);
      return true;
    case FaultMode::kTruncated:
      res.status = 200;
      res.set_content(R"({"offset":0,"limit":20,"total_count":1,"resource_count":1,"resources":[{"id":"truncated","label":"The answer ends in the mid)",
                      kJSONType);
      return true;
    case FaultMode::kHTML500:
      res.status = 500;
      res.set_content(
          "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
          "<body><h1>Internal Server Error</h1><p>The server met an unexpected condition.</p></body></html>\n",
          "text/html; charset=utf-8");
      return true;
    case FaultMode::kBig: {
      res.status = 200;
      auto sent = std::make_shared<std::size_t>(0);
      res.set_chunked_content_provider(kJSONType, [sent](std::size_t, httplib::DataSink& sink) {
        if (*sent == 0) {
          *sent = 1;
          return sink.write("[", 1);
        }
        const std::string& piece = BigPiece();
        const std::size_t n = std::min(piece.size(), kBigBodyBytes - *sent);
        if (!sink.write(piece.data(), n)) return false;
        *sent += n;
        if (*sent >= kBigBodyBytes) sink.done();
        return true;
      });
      return true;
    }
    case FaultMode::kGzipBomb:
      res.status = 200;
      res.set_header("Content-Encoding", "gzip");
      res.set_content(GzipBomb(), kJSONType);
      return true;
    case FaultMode::kRedirect: {
      std::string target;
      {
        std::lock_guard lock(mu_);
        target = targetURL_;
      }
      if (target.empty()) {
        res.status = 500;
        res.set_content("no redirect target", "text/plain");
        return true;
      }
      res.status = req.method == "GET" || req.method == "HEAD" ? 302 : 307;
      res.set_header("Location", target + (req.target.empty() ? req.path : req.target));
      return true;
    }
    case FaultMode::kSlow:
      break;  // answered above
  }
  return false;
}

}  // namespace emu
