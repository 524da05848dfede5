// Puts a time stamp in front of every trace line of the process.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/plugin/plugin_context.h"
#include "sdk/trace/trace.h"

namespace kt {

class TraceWrapper final : public sdk::trace::Printer {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The clock defaults to the system clock.
  explicit TraceWrapper(std::shared_ptr<sdk::trace::Printer> inner, Clock clock = {});

  void Print(std::string_view text) override;
  void Printf(std::string_view formatted) override;
  // Println separates its values by a blank, so the line carries two blanks
  // after the closing bracket.
  void Println(std::string_view text) override;
  bool Enabled() const override;

  const std::shared_ptr<sdk::trace::Printer>& Inner() const { return inner_; }

 private:
  std::string prefix() const;

  std::shared_ptr<sdk::trace::Printer> inner_;
  Clock clock_;
};

// "[ Dec  4 09:05:03.123456 ] " for the time in the local time zone.
std::string TracePrefix(std::chrono::system_clock::time_point t);

// Installs a TraceWrapper over the logger for the trace setting in the
// process-wide slot. The setting is the environment's, else the context's
// trace; empty or "false" leaves the slot as it is.
void wrapDefaultLogger(const std::string& contextTrace);
void wrapDefaultLogger(sdk::plugin::PluginContext& context);

}  // namespace kt
