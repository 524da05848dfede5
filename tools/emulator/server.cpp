#include "tools/emulator/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <sstream>

#include "tools/emulator/connections.h"
#include "tools/emulator/request_detail.h"
#include "tools/emulator/seed.h"
#include "tools/emulator/tls.h"

namespace emu {

namespace m = kt::models;

// Member of the state file that keeps the token-signing key.
constexpr const char* kTokenKeyMember = "token_signing_key";

void SendJSON(httplib::Response& res, int status, const JSON& body) {
  res.status = status;
  res.set_content(m::Dump(body), "application/json");
}

// The status goes out both as the HTTP status and in the body, and each answer gets a new trace
// ID.
void SendError(httplib::Response& res, const ApiError& error) {
  JSON body = {{"status_code", error.status},
               {"message", error.message},
               {"errors", JSON::array({{{"code", error.code}, {"message", error.message}}})},
               {"trace", NewUUID()}};
  SendJSON(res, error.status, body);
}

// A missing parameter and an empty one both give an empty string, so callers cannot tell them
// apart.
std::string Param(const httplib::Request& req, const char* key) {
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// Case does not matter, but only the word counts: TRUE is true, while 1 and yes are false.
bool BoolParam(const httplib::Request& req, const char* key) { return ToLower(Param(req, key)) == "true"; }

Server::Server(Options options) : options_(std::move(options)) {}

Server::~Server() {
  if (logFile_ != nullptr) std::fclose(logFile_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

sdk::Status Server::LockState() {
  // The lock is on a file beside the state, which itself is replaced whole
  // on every save (a lock on it would not outlive the first save). It is
  // held until the process ends, after the last save.
  const std::string lockPath = options_.statePath + ".lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) return sdk::Fail("cannot open the lock file " + lockPath + ": " + std::strerror(errno));
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return sdk::Fail("the state file " + options_.statePath + " is in use by another emulator (" + lockPath +
                       " is locked)");
    }
    return sdk::Fail("cannot lock " + lockPath + ": " + std::strerror(errno));
  }
  return {};
}

ConnectionLimits Server::Limits() {
  ConnectionLimits limits;
  limits.maxBody = options_.maxBody;
  limits.requestDeadline = std::chrono::milliseconds(options_.requestTimeoutMs);
  limits.acceptDelay = std::chrono::milliseconds(options_.latencyMs);
  // Every connection is a descriptor: room is left for files and the
  // listening sockets.
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    const rlim_t room = lim.rlim_cur > 256 ? lim.rlim_cur - 128 : lim.rlim_cur / 2;
    limits.maxConnections = std::min<std::size_t>(limits.maxConnections, std::max<rlim_t>(room, 8));
  }
  limits.onAccept = ConnectionCounter(*this);
  return limits;
}

bool Server::Pause(std::chrono::milliseconds ms) {
  std::unique_lock lock(stopMu_);
  stopWake_.wait_for(lock, ms, [this] { return stopping_; });
  return !stopping_;
}

sdk::Status Server::LoadPandexFiles() {
  auto read = [](const std::string& path) -> sdk::Result<JSON> {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Catches a file that could not be opened. An empty file passes this check and is left to the
    // JSON parser.
    if (!in) return sdk::Fail("cannot read " + path);
    auto doc = m::ParseJSON(text.str());
    if (!doc) return sdk::Fail(path + " is not JSON: " + doc.error().message);
    return std::move(*doc);
  };
  if (!options_.categoriesPath.empty()) {
    auto doc = read(options_.categoriesPath);
    if (!doc) return std::unexpected(doc.error());
    // Replaces the seeded category tree, whereas the objects below are added to the seeded ones.
    pandex_.SetCategories(std::move(*doc));
  }
  if (!options_.pandexObjectsPath.empty()) {
    auto doc = read(options_.pandexObjectsPath);
    if (!doc) return std::unexpected(doc.error());
    if (!doc->is_array()) return sdk::Fail(options_.pandexObjectsPath + " does not hold a JSON array");
    for (const auto& item : *doc) {
      // The parser takes text, so each item is written out again first. Items ahead of a bad one
      // are already in the store when this returns the error, which makes Init fail as well.
      auto object = m::FromJSONText<m::PXobject>(m::Dump(item));
      if (!object) return sdk::Fail(options_.pandexObjectsPath + ": " + object.error().message);
      pandex_.Add(std::move(*object));
    }
  }
  return {};
}

sdk::Status Server::Init() {
  if (!options_.logPath.empty()) {
    logFile_ = std::fopen(options_.logPath.c_str(), "a");
    if (logFile_ == nullptr) return sdk::Fail("cannot open the log file " + options_.logPath);
  }
  if (!options_.statePath.empty()) {
    if (auto st = LockState(); !st) return st;
  }
  KantileSettings settings;
  settings.denied = options_.denied;
  settings.jobSeconds = options_.jobSeconds;
  settings.jobPolls = options_.jobPolls;
  settings.replaceKinds = options_.replaceKinds;
  settings.versionAnswer = options_.versionAnswer;
  kantile_ = std::make_unique<KantileStore>(settings);
  bool loaded = false;
  if (!options_.statePath.empty()) {
    struct stat st{};
    if (::stat(options_.statePath.c_str(), &st) == 0) {
      std::ifstream in(options_.statePath, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!in) return sdk::Fail("cannot read the state file " + options_.statePath);
      auto doc = m::ParseJSON(text.str());
      if (!doc) return sdk::Fail("the state file " + options_.statePath + " is not JSON: " + doc.error().message);
      if (auto st2 = kantile_->Load(*doc); !st2) {
        return sdk::Fail("cannot load the state file " + options_.statePath + ": " + st2.error().message);
      }
      // Logins survive a restart when the token key comes back; a state file
      // without one (from an older emulator) gets a new key.
      if (auto key = doc->find(kTokenKeyMember); key != doc->end() && key->is_string()) {
        tokenKey_ = key->get<std::string>();
        if (tokenKey_.size() < 32) return sdk::Fail("the state file " + options_.statePath + " has a short token key");
      }
      loaded = true;
    }
  }
  if (!loaded && options_.seed) SeedKantile(*kantile_, kDefaultAccount, kOtherAccount);
  SeedPandex(pandex_);
  if (auto st = LoadPandexFiles(); !st) return st;

  // Servers are made by one function: the fault modes' redirect target is a
  // second server with the same TLS material.
  std::function<std::unique_ptr<httplib::Server>()> makeServer;
  const ConnectionLimits limits = Limits();
  if (options_.tlsSelfSigned) {
    auto made = MakeSelfSigned();
    if (!made) return std::unexpected(made.error());
    if (!options_.writeCert.empty()) {
      if (auto st = WriteFileAtomically(options_.writeCert, made->certPEM, 0644); !st) return st;
    }
    auto material = std::make_shared<SelfSigned>(std::move(*made));
    makeServer = [material, limits]() -> std::unique_ptr<httplib::Server> {
      return std::make_unique<PooledServer<httplib::SSLServer>>(limits, material->cert.get(), material->key.get());
    };
  } else if (!options_.tlsCert.empty()) {
    makeServer = [this, limits]() -> std::unique_ptr<httplib::Server> {
      return std::make_unique<PooledServer<httplib::SSLServer>>(limits, options_.tlsCert.c_str(),
                                                                options_.tlsKey.c_str());
    };
  } else {
    makeServer = [limits]() -> std::unique_ptr<httplib::Server> {
      return std::make_unique<PooledServer<httplib::Server>>(limits);
    };
  }
  http_ = makeServer();
  if (!http_->is_valid()) return sdk::Fail("the TLS certificate or key could not be loaded");
  if (!options_.faults.empty()) faults_ = std::make_unique<Faults>(options_.faults, makeServer);
  if (!options_.staticRoot.empty()) static_ = std::make_unique<StaticAnswers>(options_.staticRoot);
  InstallCommon();
  if (faults_) faults_->InstallRoutes(*http_);
  InstallIAMRoutes(*this, *http_);
  InstallKantileRoutes(*this, *http_);
  InstallPandexRoutes(*this, *http_);
  InstallResourceRoutes(*this, *http_);
  InstallListingRoutes(*this, *http_);
  InstallLatency(*this, *http_);
  return {};
}

void Server::InstallCommon() {
  // Bodies announced larger get 413 from the HTTP layer; the connection
  // pool holds chunked bodies to the same limit. Time-outs and the workers
  // are the pool's (Limits).
  http_->set_payload_max_length(options_.maxBody);
  // An answer goes out as several writes (status line and headers, then the
  // body); without this the later ones wait for the client's delayed
  // acknowledgement, some 40 ms per request.
  http_->set_tcp_nodelay(true);
  // Address reuse only: a second emulator must not share the port of a
  // running one (port sharing would let it take that one's requests).
  http_->set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket_ = sock;
  });

  // Fault rules answer first; texts outside UTF-8 in the path or the query
  // never reach a handler.
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (faults_ && faults_->Handle(req, res)) return httplib::Server::HandlerResponse::Handled;
    bool ok = ValidUTF8(req.path);
    for (const auto& [key, value] : req.params) ok = ok && ValidUTF8(key) && ValidUTF8(value);
    if (ok && static_ && static_->Handle(*this, req, res)) return httplib::Server::HandlerResponse::Handled;
    if (ok) return httplib::Server::HandlerResponse::Unhandled;
    SendError(res, ApiError{400, "bad_request", "The request path or query is not valid UTF-8"});
    return httplib::Server::HandlerResponse::Handled;
  });
  // Answers the library produces itself (no route, body too large, bad
  // request line) get the same JSON error form as the handlers' answers.
  http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                   httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message;
    std::string code;
    switch (res.status) {
      case 404:
        code = "not_found";
        message = "No such path: " + req.method + " " + req.path;
        break;
      case 413:
        code = "payload_too_large";
        message = "The request body is larger than the limit of this service";
        break;
      default:
        code = "bad_request";
        message = "The request could not be served (status " + std::to_string(res.status) + ")";
    }
    SendError(res, ApiError{res.status, code, message});
    return httplib::Server::HandlerResponse::Handled;
  }));
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    SendError(res, ApiError{500, "internal", "Internal error of the emulator: " + what});
  });
  if (logFile_ != nullptr || options_.verbose) {
    http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });
  }
}

// The last number is the size of the response body in bytes. RequestDetail is added only when
// logRequests is on.
void Server::Log(const httplib::Request& req, const httplib::Response& res) {
  // Method, path and status only: headers and bodies carry tokens and keys.
  std::string line = Now().Format() + " " + req.remote_addr + " " + req.method + " " + req.path + " " +
                     std::to_string(res.status) + " " + std::to_string(res.body.size()) +
                     (options_.logRequests ? RequestDetail(req) : "") + "\n";
  WriteLog(line);
}

void Server::WriteLog(const std::string& line) {
  // Worker threads log at the same time; the lock keeps their lines whole and in the same order in
  // the file and on stderr.
  std::lock_guard lock(logMu_);
  if (logFile_ != nullptr) {
    std::fputs(line.c_str(), logFile_);
    std::fflush(logFile_);
  }
  if (options_.verbose) std::fputs(line.c_str(), stderr);
}

// Returns a handler that answers 401 unless the request carries a valid access token that names an
// account. It keeps a pointer to this Server, which must therefore outlive the routes.
httplib::Server::Handler Server::Guard(Authed handler) {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    std::string header = req.get_header_value("Authorization");
    if (header.empty()) {
      return SendError(res, ApiError{401, "missing_token", "An Authorization header with a bearer token is required"});
    }
    // "bearer " has 7 characters, and the length is checked before the cut. The scheme is matched
    // in any case, so "Bearer abc" leads to a check of the token abc.
    if (header.size() < 7 || ToLower(header.substr(0, 7)) != "bearer ") {
      return SendError(res, ApiError{401, "invalid_token", "The Authorization header must hold a bearer token"});
    }
    // Routes are installed before Bind creates tokens_. That works because the pointer is read
    // here, at request time.
    auto claims = tokens_->Verify(header.substr(7), "access");
    if (!claims) {
      std::string code = claims.error() == TokenFailure::Expired ? "expired_token" : "invalid_token";
      return SendError(res, ApiError{401, code, std::string(Describe(claims.error()))});
    }
    std::string account;
    auto acc = claims->find("account");
    // Expects claims of the form {"account": {"bss": "some-id"}}; any other shape leaves the
    // account empty and is refused below.
    if (acc != claims->end() && acc->is_object() && acc->contains("bss") && (*acc)["bss"].is_string()) {
      account = (*acc)["bss"].get<std::string>();
    }
    if (account.empty()) return SendError(res, ApiError{401, "invalid_token", "The bearer token names no account"});
    handler(req, res, account);
  };
}

sdk::Result<std::string> Server::Bind() {
  errno = 0;
  int port = options_.port == 0 ? http_->bind_to_any_port(options_.host)
                                : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  // The library listens with a queue of five connections: a client that
  // opens eight at once (a batch of the plug-in) on a busy machine had one
  // refused and retried a second later. The queue is made as long as the
  // system allows.
  if (port > 0 && listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
  if (port <= 0) {
    const int err = errno;
    return sdk::Fail("cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
                     (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  }
  std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  baseURL_ = std::string(options_.TLS() ? "https" : "http") + "://" + host + ":" + std::to_string(port);
  kantile_->SetBaseURL(baseURL_);
  if (faults_) {
    auto target = faults_->StartRedirectTarget(options_.host, options_.TLS() ? "https" : "http");
    if (!target) return sdk::Fail(target.error());
  }
  tokens_ = std::make_unique<TokenIssuer>(options_.tokenLifetime, options_.refreshLifetime, baseURL_ + "/identity",
                                         tokenKey_);
  return baseURL_;
}

// Blocks until Stop is called, and needs a successful Bind first.
bool Server::Run() { return http_->listen_after_bind(); }

void Server::Stop() {
  {
    std::lock_guard lock(stopMu_);
    stopping_ = true;
  }
  stopWake_.notify_all();
  // Fault answers that wait (hang, stall, trickle) end first, so that the
  // server's workers can finish.
  if (faults_) faults_->Stop();
  if (http_) http_->stop();
}

sdk::Status Server::SaveState() {
  // Without a state path there is nothing to save, which counts as success.
  if (options_.statePath.empty() || !kantile_) return {};
  JSON doc = kantile_->Save();
  if (tokens_) doc[kTokenKeyMember] = tokens_->Secret();
  // The file holds the token-signing key, so only its owner may read it.
  return WriteFileAtomically(options_.statePath, m::Dump(doc, 2) + "\n", 0600);
}

}  // namespace emu
