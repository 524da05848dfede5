// The trace logger: the diagnostic channel switched on by the trace setting.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace sdk::trace {

// Every trace call goes through a Printer. Values are formatted by the caller:
// Print writes the text, Printf the already formatted text, Println the text.
// Each call is one write; a line feed is added unless the text ends with one.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Print(std::string_view text) = 0;
  virtual void Printf(std::string_view formatted) = 0;
  virtual void Println(std::string_view text) = 0;
  // False for the silent logger, so callers can skip expensive formatting.
  virtual bool Enabled() const { return true; }
};

class PrinterCloser : public Printer {
 public:
  virtual void Close() = 0;
};

class NullLogger final : public Printer {
 public:
  void Print(std::string_view) override {}
  void Printf(std::string_view) override {}
  void Println(std::string_view) override {}
  bool Enabled() const override { return false; }
};

// The process-wide trace logger (silent until something installs another).
Printer& Logger();
void SetLogger(std::shared_ptr<Printer> logger);
std::shared_ptr<Printer> CurrentLogger();

// Formats with fmt and prints through the process-wide logger, only when on.
template <class... A>
void Tracef(fmt::format_string<A...> f, A&&... args) {
  Printer& p = Logger();
  if (p.Enabled()) p.Printf(fmt::format(f, std::forward<A>(args)...));
}

// Chooses the destination by the trace setting: "" or "false" (any case):
// silent; "true" (any case): standard error; anything else: a file path.
std::shared_ptr<Printer> NewLogger(const std::string& setting);
std::shared_ptr<PrinterCloser> NewStdLogger();
std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path);

// Hides credentials (Authorization, X-Auth*, Cookie, Set-Cookie, X-Api-Key and
// Proxy-Authorization headers, secret form fields, also escaped inside
// another value, JSON members, "user:password@" in URLs).
std::string Sanitize(std::string_view text);

// True for the header names (canonical form) whose values Sanitize hides.
bool IsPrivateHeader(std::string_view name);

}  // namespace sdk::trace
