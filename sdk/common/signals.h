// Keeping a short piece of work from being cut off by a signal half-way.
#pragma once

#include <signal.h>

namespace sdk {

// While an object lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE wait: they are
// blocked in the constructing thread, and one that another thread receives
// is noted instead of ending the process. When the object goes, the signals
// that came meanwhile take their usual effect, which for a signal at its
// default ends the process with that signal's status. So a file replacement
// made inside the object's life never leaves its temporary file behind.
//
// Signals that are ignored or have a handler keep their disposition: only
// those at the default one are noted in other threads while the object
// lives. Objects may nest; they must be made and destroyed on one thread.
class DeferTerminationSignals {
 public:
  DeferTerminationSignals();
  ~DeferTerminationSignals();
  DeferTerminationSignals(const DeferTerminationSignals&) = delete;
  DeferTerminationSignals& operator=(const DeferTerminationSignals&) = delete;

 private:
  sigset_t previousMask_;
  unsigned noted_ = 0;  // one bit per signal whose disposition this object changed
};

}  // namespace sdk
