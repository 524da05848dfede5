#include "sdk/common/signals.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace sdk {

namespace {

constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Signals received by other threads while deferred, one bit per entry of
// kDeferred.
std::atomic<unsigned> gArrived{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void NoteArrival(int sig) {
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) {
    if (kDeferred[i] == sig) gArrived.fetch_or(1u << i, std::memory_order_relaxed);
  }
}

}  // namespace

DeferTerminationSignals::DeferTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kDeferred) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) {
    struct sigaction current {};
    if (::sigaction(kDeferred[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction note {};
    note.sa_handler = NoteArrival;
    sigfillset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    if (::sigaction(kDeferred[i], &note, nullptr) == 0) noted_ |= 1u << i;
  }
  // A note left by a handler that ran just as an earlier object ended.
  gArrived.fetch_and(~noted_);
}

DeferTerminationSignals::~DeferTerminationSignals() {
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) {
    if ((noted_ & (1u << i)) != 0) ::sigaction(kDeferred[i], &usual, nullptr);
  }
  // A signal another thread took is made pending here, where it is still
  // blocked; it arrives with those this thread held once the mask is back.
  const unsigned arrived = gArrived.fetch_and(~noted_) & noted_;
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) {
    if ((arrived & (1u << i)) != 0) pthread_kill(pthread_self(), kDeferred[i]);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace sdk
