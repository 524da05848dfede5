// The emulator's HTTP(S) server: one address for the catalog-management API,
// the global catalog and the IAM token service.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/emulator/connections.h"
#include "tools/emulator/faults.h"
#include "tools/emulator/kantile_store.h"
#include "tools/emulator/options.h"
#include "tools/emulator/pandex_store.h"
#include "tools/emulator/static_answers.h"
#include "tools/emulator/tokens.h"

namespace emu {

class Server {
 public:
  explicit Server(Options options);
  ~Server();

  // Loads the saved state (or seeds), makes the TLS material and the routes.
  sdk::Status Init();
  // Binds the listening socket; answers the base URL. Connections are
  // accepted (queued) from here on.
  sdk::Result<std::string> Bind();
  // Serves until Stop; answers false when serving failed.
  bool Run();
  // Safe from any thread; also before Run has started serving.
  void Stop();
  bool IsRunning() const { return http_ && http_->is_running(); }
  // Writes the model to the --state file (nothing without one).
  sdk::Status SaveState();

  // Route handlers (public for the route tables in other sources).
  using Authed = std::function<void(const httplib::Request&, httplib::Response&, const std::string& account)>;
  httplib::Server::Handler Guard(Authed handler);
  KantileStore& Kantile() { return *kantile_; }
  PandexStore& Pandex() { return pandex_; }
  TokenIssuer& Tokens() { return *tokens_; }
  const Options& Opts() const { return options_; }
  // Appends a line to the --log file (and standard error with --verbose).
  void WriteLog(const std::string& line);
  // Waits `ms`, or less when the server stops; false once stopping.
  bool Pause(std::chrono::milliseconds ms);

 private:
  void InstallCommon();
  // Takes the lock beside the --state file: one emulator per state file.
  sdk::Status LockState();
  ConnectionLimits Limits();
  // The --categories and --pandex-objects files.
  sdk::Status LoadPandexFiles();
  void Log(const httplib::Request& req, const httplib::Response& res);

  Options options_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<KantileStore> kantile_;
  PandexStore pandex_;
  std::unique_ptr<TokenIssuer> tokens_;
  std::unique_ptr<Faults> faults_;  // the --fault rules; null without any
  std::unique_ptr<StaticAnswers> static_;  // the --static-root files; null without
  std::string tokenKey_;  // from the state file; empty: a new one
  std::string baseURL_;
  int listenSocket_ = -1;
  std::mutex logMu_;
  std::FILE* logFile_ = nullptr;
  int lockFd_ = -1;
  std::mutex stopMu_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
};

// Route tables, one per service.
void InstallKantileRoutes(Server& server, httplib::Server& http);
void InstallPandexRoutes(Server& server, httplib::Server& http);
void InstallIAMRoutes(Server& server, httplib::Server& http);
void InstallResourceRoutes(Server& server, httplib::Server& http);
void InstallListingRoutes(Server& server, httplib::Server& http);
// The --latency wait before every answer.
void InstallLatency(Server& server, httplib::Server& http);
// Counts accepted connections and logs them with --log-connections.
std::function<void()> ConnectionCounter(Server& server);

// ---- Answer helpers shared by the route tables ----

void SendJSON(httplib::Response& res, int status, const JSON& body);
// {"status_code", "message", "errors": [{"code", "message"}], "trace"}
void SendError(httplib::Response& res, const ApiError& error);

template <class T>
void Reply(httplib::Response& res, int okStatus, const Outcome<T>& out) {
  if (!out) return SendError(res, out.error());
  if constexpr (std::is_void_v<T>) {
    SendJSON(res, okStatus, JSON::object());
  } else {
    SendJSON(res, okStatus, kt::models::ToJSON(*out));
  }
}

// Decodes the request body into a record; a body that is not JSON of the
// record's shape is a 400.
template <class T>
Outcome<T> BodyAs(const httplib::Request& req) {
  auto r = kt::models::FromJSONText<T>(req.body);
  if (!r) return BadRequest("Malformed JSON body: " + r.error().message);
  return std::move(*r);
}

std::string Param(const httplib::Request& req, const char* key);
bool BoolParam(const httplib::Request& req, const char* key);

}  // namespace emu
