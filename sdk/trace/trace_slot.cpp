/*
 * Keeps the process-wide trace logger in a function-local static, created silent on first use;
 * installing null restores a silent logger, so Logger() can always dereference it.
 */
#include "sdk/trace/trace.h"

namespace sdk::trace {

namespace {
std::shared_ptr<Printer>& Slot() {
  static std::shared_ptr<Printer> slot = std::make_shared<NullLogger>();
  return slot;
}
}  // namespace

Printer& Logger() { return *Slot(); }
std::shared_ptr<Printer> CurrentLogger() { return Slot(); }
void SetLogger(std::shared_ptr<Printer> logger) {
  Slot() = logger ? std::move(logger) : std::make_shared<NullLogger>();
}

}  // namespace sdk::trace
