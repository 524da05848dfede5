// Fault modes of the emulator: answers that misbehave on purpose, chosen per
// path prefix with --fault PREFIX=MODE, so that a client's handling of a
// broken or hostile service can be seen and tested.
#pragma once

#include <atomic>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace emu {

enum class FaultMode {
  kHang,       // accept the request and never answer
  kStall,      // send the status line and headers, then nothing
  kReset,      // send half of an announced body, then reset the connection
  kBadJSON,    // 200 with a body that is not JSON
  kTruncated,  // 200 with a JSON document cut short (Content-Length matches)
  kHTML500,    // 500 with an HTML page
  kBig,        // 200 with a 50 MiB chunked body: a JSON array that never closes
  kGzipBomb,   // 200, gzip, inflating to 320 MiB
  kRedirect,   // 302/307 to the second listener (another origin)
  kTrickle,    // a small valid JSON answer, one byte a second
  kSlow,       // the usual answer, four seconds late
};

struct FaultRule {
  std::string prefix;  // request paths that begin with this text
  FaultMode mode = FaultMode::kHang;
};

// "PREFIX=MODE"; the error names what is wrong.
std::expected<FaultRule, std::string> ParseFaultRule(std::string_view text);
std::string_view FaultModeName(FaultMode mode);
// The --fault lines of the help text.
std::string FaultHelpText();

// Paths below this prefix are never faulted (the fault report lives there).
inline constexpr std::string_view kFaultReportPath = "/emulator/faults";

// Sizes of the large answers.
inline constexpr std::size_t kBigBodyBytes = std::size_t{50} << 20;
inline constexpr std::size_t kGzipBombBlocks = 320;  // MiB of blanks inside the JSON array

class Faults {
 public:
  // `makeServer` makes a server like the main one (same TLS material); it is
  // used for the redirect target, only when a rule redirects.
  Faults(std::vector<FaultRule> rules, std::function<std::unique_ptr<httplib::Server>()> makeServer);
  ~Faults();
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  bool Empty() const { return rules_.empty(); }

  // Adds the fault report (GET /emulator/faults) to the main server.
  void InstallRoutes(httplib::Server& http);

  // Binds and starts the redirect target on `host` (another port) when a
  // rule redirects; `scheme` is "http" or "https". Answers its base URL, or
  // "" when no rule redirects.
  std::expected<std::string, std::string> StartRedirectTarget(const std::string& host, const std::string& scheme);

  // Answers `req` with the fault of the longest matching prefix; false when
  // no rule matches (the request then takes its normal route). May block
  // (hang) until the client leaves or Stop is called.
  bool Handle(const httplib::Request& req, httplib::Response& res);

  // Ends every waiting fault answer and the redirect target. Safe from any
  // thread, more than once.
  void Stop();

 private:
  const FaultRule* Match(const std::string& path) const;
  // Waits up to `ms` or until Stop; false once stopping.
  bool Pause(int ms);
  void Record(const httplib::Request& req);
  std::string ReportJSON();

  std::vector<FaultRule> rules_;
  std::function<std::unique_ptr<httplib::Server>()> makeServer_;

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;

  // The redirect target and what reached it.
  std::unique_ptr<httplib::Server> target_;
  std::thread targetThread_;
  std::string targetURL_;
  struct Arrival {
    std::string method;
    std::string path;
    std::vector<std::string> credentials;  // names of credential headers that came along
  };
  std::vector<Arrival> arrivals_;
  std::atomic<int> faulted_{0};
};

}  // namespace emu
