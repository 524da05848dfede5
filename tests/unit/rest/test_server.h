// Local HTTP/HTTPS servers for tests that talk to a real socket, and a maker
// of self-signed certificates.
//
// The test CMake file gives every test target the HTTP server library with
// its TLS support and OpenSSL.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A fresh directory below the system temp dir, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
      auto p = std::filesystem::temp_directory_path() /
               ("orbisel-test-" + std::to_string(rd()) + std::to_string(rd()));
      if (std::filesystem::create_directory(p)) {
        path_ = p;
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary directory");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct CertFiles {
  std::string certPath;  // PEM certificate (also usable as a trust store)
  std::string keyPath;   // PEM private key
};

// A self-signed certificate valid for a day, by default for "localhost" and
// 127.0.0.1, written as cert.pem and key.pem into `dir`.
inline CertFiles MakeSelfSignedCert(const std::filesystem::path& dir,
                                    const std::string& commonName = "localhost",
                                    const std::string& altNames = "DNS:localhost,IP:127.0.0.1") {
  auto fail = [](const char* what) { throw std::runtime_error(std::string("certificate: ") + what); };
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (key == nullptr) fail("key generation");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device{}() & 0x7fffffff));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, altNames.c_str()},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) fail("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert, key, EVP_sha256()) == 0) fail("signing");

  CertFiles files{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  FILE* f = std::fopen(files.certPath.c_str(), "w");
  if (f == nullptr || PEM_write_X509(f, cert) != 1) fail("writing cert.pem");
  std::fclose(f);
  f = std::fopen(files.keyPath.c_str(), "w");
  if (f == nullptr || PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    fail("writing key.pem");
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return files;
}

// What the server saw of one request.
struct SeenRequest {
  std::string method;
  std::string path;    // without query
  std::string target;  // as sent: path and query
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  std::string body;
  int remotePort = 0;  // tells connections apart

  std::string Header(const std::string& key) const {
    auto it = headers.find(key);
    return it == headers.end() ? std::string{} : it->second;
  }
  bool HasHeader(const std::string& key) const { return headers.count(key) > 0; }
};

// An HTTP or HTTPS server on 127.0.0.1 with a free port, run on its own
// thread. Register handlers on Raw() before Start(); every routed request is
// recorded (with its body) before its response is written. The server
// library drops header lines with an empty value: see RawCaptureServer.
class TestServer {
 public:
  static std::unique_ptr<TestServer> HTTP() {
    return std::unique_ptr<TestServer>(new TestServer(std::make_unique<httplib::Server>(), "http"));
  }
  static std::unique_ptr<TestServer> HTTPS(const CertFiles& cert) {
    auto s = std::make_unique<httplib::SSLServer>(cert.certPath.c_str(), cert.keyPath.c_str());
    if (!s->is_valid()) throw std::runtime_error("HTTPS server could not load its certificate");
    return std::unique_ptr<TestServer>(new TestServer(std::move(s), "https"));
  }

  ~TestServer() { Stop(); }

  httplib::Server& Raw() { return *server_; }

  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the accept loop runs: wait for it.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!server_->is_running()) throw std::runtime_error("test server did not start");
  }

  void Stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  // "http://127.0.0.1:PORT" (or https://localhost:PORT for HTTPS, matching
  // the certificate's name).
  std::string URL() const {
    return scheme_ + "://" + (scheme_ == "https" ? "localhost" : "127.0.0.1") + ":" +
           std::to_string(port_);
  }
  int Port() const { return port_; }

  std::vector<SeenRequest> Requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  SeenRequest Last() const {
    std::lock_guard lock(mu_);
    if (seen_.empty()) throw std::runtime_error("the test server saw no request");
    return seen_.back();
  }

 private:
  TestServer(std::unique_ptr<httplib::Server> s, std::string scheme)
      : server_(std::move(s)), scheme_(std::move(scheme)) {
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      SeenRequest r;
      r.method = req.method;
      r.path = req.path;
      r.target = req.target;
      r.headers.insert(req.headers.begin(), req.headers.end());
      r.body = req.body;
      r.remotePort = req.remote_port;
      std::lock_guard lock(mu_);
      seen_.push_back(std::move(r));
    });
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
};

// A socket on 127.0.0.1 that completes TCP handshakes (the kernel queues
// them) but never reads or answers: a client waits for a response header that
// does not come.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0) {
      throw std::runtime_error("silent server could not listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string URL(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts one connection on 127.0.0.1, keeps the request head exactly as it
// arrived (request line and header lines) and sends `answer`, by default
// "204 No Content".
class RawCaptureServer {
 public:
  explicit RawCaptureServer(std::string answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n")
      : listener_(), answer_(std::move(answer)) {
    thread_ = std::thread([this] {
      int conn = ::accept(listener_.fd(), nullptr, nullptr);
      if (conn < 0) return;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      (void)::send(conn, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      ::close(conn);
      std::lock_guard lock(mu_);
      head_ = head.substr(0, head.find("\r\n\r\n") + 2);
    });
  }
  ~RawCaptureServer() {
    ::shutdown(listener_.fd(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  std::string URL() const { return listener_.URL(); }
  // The request head once the answer has been sent.
  std::string Head() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mu_);
    return head_;
  }

 private:
  SilentServer listener_;
  const std::string answer_;
  std::thread thread_;
  std::mutex mu_;
  std::string head_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    had_ = std::getenv(name_.c_str()) != nullptr;
    if (value != nullptr) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), &value) {}
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace testsupport
