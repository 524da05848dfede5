// Runs the emulator as a child process and talks to it over HTTP(S) with the
// HTTP library's client.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace emutest {

using JSON = nlohmann::json;

// Starts an emulator binary as a child process and gives tests an HTTP(S) way to drive it.
// Emulator forks and execs, then blocks until the child prints its first output line, which
// becomes the base address that Client() connects to. Session logs in over such a client and adds
// the resulting bearer token to its requests. ToAnswer turns each HTTP result into an Answer, so a
// refused request can be checked by status while a lost connection throws. An Emulator must
// outlive the requests made to it, since its destructor ends the process.
inline constexpr const char* kAPIKey = "emu-dev-apikey";
inline constexpr const char* kOtherAPIKey = "emu-other-apikey";

// A span of the steady clock in whole milliseconds.
inline long Millis(std::chrono::steady_clock::duration d) {
  // The cast drops the fraction, so 1.9 ms counts as 1.
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Owns one directory and deletes it with its contents at the end of scope. Copying is disabled
// because two copies would delete the same directory.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      auto p = std::filesystem::temp_directory_path() / ("kantile-emu-test-" + std::to_string(rd()));
      // create_directory returns false when the name is already taken, which leaves path_ empty
      // and makes the loop draw another number. Other failures throw from here.
      if (std::filesystem::create_directory(p)) path_ = p;
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary directory");
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form reports a failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One emulator process; stopped with SIGTERM (or killed) at the end of scope.
class Emulator {
 public:
  explicit Emulator(std::vector<std::string> args = {}, bool https = false) {
    if (https) {
      args.push_back("--tls-self-signed");
      args.push_back("--write-cert");
      args.push_back(dir_.File("cert.pem"));
    }
    // Port 0 lets the system pick a free port, so emulators can run side by side. The pair goes in
    // front so that a test's own --listen comes later on the command line.
    args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    // Set before the fork, because the child opens this path and the parent reads it later in
    // Stderr().
    stderrPath_ = dir_.File("stderr.txt");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      // argv holds pointers into bin and args, so these strings must stay alive and unchanged
      // until execv.
      std::string bin = KANTILE_EMULATOR_BINARY;
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process; the parent then sees a closed pipe and an empty URL.
      _exit(127);
    }
    // While the parent held a write end, the pipe would not report its end when the child dies,
    // and ReadLine would wait out the full minute.
    close(out[1]);
    out_ = out[0];
    // A loaded machine (sanitizer builds, many emulators starting at once,
    // each making its key pair) can take seconds before the line comes; an
    // emulator that stops at once (bad options) ends the wait with no line.
    url_ = ReadLine(60000);
  }

  ~Emulator() {
    // Leaving the scope kills with SIGKILL, which a process cannot catch. A test that needs a
    // clean stop, such as one that checks saved state, has to call Signal(SIGTERM) first. The
    // waitpid reaps the child.
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  const std::string& URL() const { return url_; }
  std::string CertPath() const { return dir_.File("cert.pem"); }
  std::string Stderr() const {
    std::ifstream in(stderrPath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Sends `sig` and waits up to `timeoutMs` for the exit; the exit status, or
  // nullopt when the process did not end in time.
  std::optional<int> Signal(int sig, int timeoutMs = 10000) {
    // Signal 0 delivers nothing, so Signal(0) just waits for a process that ends by itself. Once a
    // status has been returned the child is reaped, and a further call would find nothing to wait
    // for.
    kill(pid_, sig);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        waited_ = true;
        // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137 and
        // cannot be mistaken for a clean exit with 0.
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // A client for the emulator: HTTPS clients trust the generated certificate.
  std::unique_ptr<httplib::Client> Client() const {
    auto c = std::make_unique<httplib::Client>(url_);
    if (url_.starts_with("https://")) {
      // The self-signed certificate acts as its own authority, so the file written by --write-cert
      // is all the client needs to verify the server.
      c->set_ca_cert_path(CertPath().c_str());
      c->enable_server_certificate_verification(true);
    }
    c->set_connection_timeout(5, 0);
    c->set_read_timeout(10, 0);
    return c;
  }

 private:
  // Takes one byte at a time so that nothing behind the newline is consumed. On a timeout, error
  // or end of output it returns what has come so far, which is empty for an emulator that printed
  // nothing.
  std::string ReadLine(int timeoutMs) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      // Each poll gets only the time left until the deadline, so slow single bytes cannot stretch
      // the total wait.
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (read(out_, &c, 1) != 1) break;
      line.push_back(c);
    }
    if (line.empty() || line.back() != '\n') return line;
    line.pop_back();
    return line;
  }

  TempDir dir_;
  std::string stderrPath_;
  pid_t pid_ = -1;
  int out_ = -1;
  // Set once the exit status is collected. From then on the pid may belong to another process, so
  // the destructor must not signal it.
  bool waited_ = false;
  std::string url_;
};

struct Answer {
  int status = 0;
  JSON body;
  std::string raw;
};

inline Answer ToAnswer(const httplib::Result& r) {
  if (!r) throw std::runtime_error("no answer: " + httplib::to_string(r.error()));
  Answer a;
  a.status = r->status;
  a.raw = r->body;
  // With exceptions off, a body that is not JSON gives a discarded value instead of a throw; raw
  // still holds the text.
  a.body = JSON::parse(r->body, nullptr, false);
  return a;
}

inline std::string Base64(const std::string& data) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends. For the 5 bytes of "hv:hv" that is 4 * 2 + 1 = 9; the call returns 8 and the resize
  // drops the NUL.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Obtains tokens with an API key.
inline Answer Login(httplib::Client& c, const std::string& apikey = kAPIKey, const std::string& clientSecret = "hv") {
  httplib::Headers h = {{"Authorization", "Basic " + Base64("hv:" + clientSecret)}};
  httplib::Params form = {{"grant_type", "urn:zolt:params:oauth:grant-type:apikey"}, {"apikey", apikey}};
  return ToAnswer(c.Post("/identity/token", h, form));
}

// A client session with a bearer token.
class Session {
 public:
  explicit Session(const Emulator& emu, const std::string& apikey = kAPIKey) : client_(emu.Client()) {
    Answer a = Login(*client_, apikey);
    // A refused login throws, so a constructed Session holds a token. It is fetched once and not
    // renewed.
    if (a.status != 200) throw std::runtime_error("login failed: " + a.raw);
    token_ = a.body["access_token"].get<std::string>();
  }
  httplib::Client& Raw() { return *client_; }
  const std::string& Token() const { return token_; }
  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }

  Answer Get(const std::string& path) { return ToAnswer(client_->Get(path, Auth())); }
  Answer Delete(const std::string& path) { return ToAnswer(client_->Delete(path, Auth())); }
  Answer Post(const std::string& path, const std::string& body = "", const char* type = "application/json") {
    return ToAnswer(client_->Post(path, Auth(), body, type));
  }
  Answer Put(const std::string& path, const std::string& body, const char* type = "application/json") {
    return ToAnswer(client_->Put(path, Auth(), body, type));
  }
  Answer Post(const std::string& path, const JSON& body) { return Post(path, body.dump()); }
  Answer Put(const std::string& path, const JSON& body) { return Put(path, body.dump()); }

  // Helpers over the seed and the API.
  std::string CatalogID(const std::string& label) {
    Answer list = Get("/api/v1-beta/catalogs");
    // In an answer object without "resources" the lookup yields null, over which the loop does
    // nothing, so the call ends in the throw below.
    for (const auto& c : list.body["resources"]) {
      if (c["label"] == label) return c["id"];
    }
    throw std::runtime_error("no catalog " + label);
  }
  JSON Offering(const std::string& catalogID, const std::string& name) {
    Answer list = Get("/api/v1-beta/catalogs/" + catalogID + "/offerings");
    for (const auto& o : list.body["resources"]) {
      if (o["name"] == name) return o;
    }
    throw std::runtime_error("no offering " + name);
  }
  // Locator of the version with text `version` (in any kind) of an offering.
  std::string Locator(const std::string& catalogLabel, const std::string& offering, const std::string& version) {
    JSON o = Offering(CatalogID(catalogLabel), offering);
    for (const auto& k : o["kinds"]) {
      for (const auto& v : k["versions"]) {
        if (v["version"] == version) return v["version_locator"];
      }
    }
    throw std::runtime_error("no version " + version + " of " + offering);
  }
  // State of the version behind a locator, read back from the service.
  std::string State(const std::string& locator) {
    Answer a = Get("/api/v1-beta/versions/" + locator);
    // A failed read comes back as text such as "status 404", so that a comparison in a test shows
    // it.
    if (a.status != 200) return "status " + std::to_string(a.status);
    return a.body["kinds"][0]["versions"][0]["state"].value("current", "");
  }

 private:
  std::unique_ptr<httplib::Client> client_;
  std::string token_;
};

}  // namespace emutest
