// A cancellation context for the requests of an endpoint record: never
// cancelled (background), or cancelled by hand or by a deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "sdk/common/error.h"

namespace kt::api {

class CancelContext {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline, never cancelled.
  static std::shared_ptr<CancelContext> Background();
  static std::shared_ptr<CancelContext> WithDeadline(Clock::time_point deadline);
  static std::shared_ptr<CancelContext> WithCancel();

  void Cancel() { cancelled_ = true; }
  std::optional<Clock::time_point> Deadline() const { return deadline_; }
  // "context canceled" or "context deadline exceeded"; none while neither.
  std::optional<sdk::Error> Err() const;

 private:
  std::atomic<bool> cancelled_{false};
  std::optional<Clock::time_point> deadline_;
};

}  // namespace kt::api
