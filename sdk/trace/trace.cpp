#include "sdk/trace/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <re2/re2.h>

#include "sdk/common/text.h"
#include "sdk/i18n/i18n.h"

namespace sdk::trace {

namespace {

// A line logger over a file descriptor: one write per call, a line feed added
// when the text lacks one, writes serialised by the logger's own lock.
class LoggerImpl final : public PrinterCloser {
 public:
  LoggerImpl(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~LoggerImpl() override { Close(); }

  void Print(std::string_view text) override { output(text); }
  void Printf(std::string_view formatted) override { output(formatted); }
  void Println(std::string_view text) override { output(text); }

  // Setting fd_ to -1 turns later prints into no-ops and makes a second Close harmless, which the
  // destructor needs after an explicit one. A descriptor that is not owned, such as standard
  // error, stays open.
  void Close() override {
    std::lock_guard lock(mu_);
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void output(std::string_view text) {
    std::string line(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // Held until the whole line is out, so a line that needs several writes is not mixed with
    // another thread's.
    std::lock_guard lock(mu_);
    const char* p = line.data();
    std::size_t left = line.size();
    while (fd_ >= 0 && left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // write failures are not the tracing caller's concern
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  std::mutex mu_;
  int fd_;
  bool owned_;
};

}  // namespace

std::shared_ptr<Printer> NewLogger(const std::string& setting) {
  std::string s = AsciiLower(setting);
  if (s.empty() || s == "false") return std::make_shared<NullLogger>();
  if (s == "true") return NewStdLogger();
  return NewFileLogger(setting);
}

std::shared_ptr<PrinterCloser> NewStdLogger() { return std::make_shared<LoggerImpl>(STDERR_FILENO, false); }

std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path) {
  // Appends to an existing file; a new one is accessible to its owner only, and the descriptor is
  // not inherited across exec.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) return std::make_shared<LoggerImpl>(fd, true);
  // Read at once, before another call can change errno.
  std::string reason = std::strerror(errno);
  auto fallback = NewStdLogger();
  fallback->Printf(i18n::T("An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n",
                           {{"Path", path}, {"Error", "open " + path + ": " + reason}}));
  return fallback;
}

namespace {

constexpr const char* kHidden = "[PRIVATE DATA HIDDEN]";

// `prefix` is in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Credential parameters inside an escaped value, such as a zip URL that
// carries its own "?token=...&apikey=..." in a query parameter
// ("...%3Ftoken%3DS1%26apikey%3DS2"): the value after "name%3D" runs to the
// next "%26", "&" or the end of the text and is hidden.
void HideEscapedParams(std::string& text) {
  static constexpr std::string_view kNames[] = {"password", "token", "apikey", "passcode"};
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  while ((i = text.find('%', i)) != std::string::npos) {
    if (!StartsWithNoCase(std::string_view(text).substr(i), "%3d")) {
      ++i;
      continue;
    }
    const std::string_view before = std::string_view(text).substr(0, i);
    bool named = false;
    for (std::string_view name : kNames) {
      if (before.size() >= name.size() && StartsWithNoCase(before.substr(before.size() - name.size()), name)) named = true;
    }
    const std::size_t value = i + 3;
    if (!named) {
      i = value;
      continue;
    }
    const std::size_t end = std::min(text.find('&', value), text.find("%26", value));
    out.append(text, copied, value - copied);
    out += kHidden;
    copied = i = end == std::string::npos ? text.size() : end;
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

}  // namespace

bool IsPrivateHeader(std::string_view name) {
  return name == "Authorization" || name.starts_with("X-Auth") || name == "Cookie" || name == "Set-Cookie" ||
         name == "X-Api-Key" || name == "Proxy-Authorization";
}

std::string Sanitize(std::string_view text) {
  static const RE2 header("(?m)^(Authorization|X-Auth\\S*): .*");
  // Headers with a session or a key, in request and answer dumps (whose
  // header names are in canonical form).
  static const RE2 session("(?m)^(Cookie|Set-Cookie|X-Api-Key|Proxy-Authorization):.*");
  static const RE2 param("(?i)(password|token|apikey|passcode)=[^&]*(&|$)");
  static const RE2 member("(?i)\"([^\"]*(password|token|apikey)[^\"_]*)\":\\s*\"[^\\,]*\"");
  // "user:password@" in front of a host.
  static const RE2 userinfo("(?i)\\b([a-z][a-z0-9+.-]*://)[^/?#\\s@]*@");

  std::string out(text);
  RE2::GlobalReplace(&out, header, std::string("\\1: ") + kHidden);
  RE2::GlobalReplace(&out, session, std::string("\\1: ") + kHidden);
  RE2::GlobalReplace(&out, param, std::string("\\1=") + kHidden + "\\2");
  RE2::GlobalReplace(&out, member, std::string("\"\\1\":\"") + kHidden + "\"");
  RE2::GlobalReplace(&out, userinfo, std::string("\\1") + kHidden + "@");
  HideEscapedParams(out);
  return out;
}

}  // namespace sdk::trace
