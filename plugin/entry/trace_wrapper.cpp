/*
 * Stamps trace lines with the local time and passes them on to another printer. The printing
 * methods build a fresh prefix from the clock for each call, while Enabled only asks the inner
 * printer. Both forms of wrapDefaultLogger choose a setting and hand it to Install, which replaces
 * the process-wide logger or leaves it alone.
 */
#include "plugin/entry/trace_wrapper.h"

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "sdk/env/env.h"

namespace kt {

namespace {

// Indexed by tm_mon, which runs from 0 to 11. The fixed names keep the prefix independent of the
// locale.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void Install(const std::string& setting) {
  if (setting.empty() || setting == "false") return;
  sdk::trace::SetLogger(std::make_shared<TraceWrapper>(sdk::trace::NewLogger(setting)));
}

}  // namespace

std::string TracePrefix(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // floor keeps the microseconds between 0 and 999999 even before 1970, where truncation towards
  // zero would make them negative.
  auto secs = floor<seconds>(t);
  auto micros = duration_cast<microseconds>(t - secs).count();
  std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  return fmt::format("[ {} {:>2} {:02}:{:02}:{:02}.{:06} ] ", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec, micros);
}

// A null printer or an empty clock is replaced here, so the other methods can use both members
// without a test.
TraceWrapper::TraceWrapper(std::shared_ptr<sdk::trace::Printer> inner, Clock clock)
    : inner_(inner ? std::move(inner) : std::make_shared<sdk::trace::NullLogger>()),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

std::string TraceWrapper::prefix() const { return TracePrefix(clock_()); }

void TraceWrapper::Print(std::string_view text) { inner_->Print(prefix() + std::string(text)); }

void TraceWrapper::Printf(std::string_view formatted) { inner_->Printf(prefix() + std::string(formatted)); }

void TraceWrapper::Println(std::string_view text) { inner_->Println(prefix() + " " + std::string(text)); }

bool TraceWrapper::Enabled() const { return inner_->Enabled(); }

void wrapDefaultLogger(const std::string& contextTrace) {
  std::string setting = sdk::env::TRACE.Get();
  Install(setting.empty() ? contextTrace : setting);
}

void wrapDefaultLogger(sdk::plugin::PluginContext& context) {
  // The context is asked only when the environment says nothing.
  std::string setting = sdk::env::TRACE.Get();
  Install(setting.empty() ? context.Trace() : setting);
}

}  // namespace kt
