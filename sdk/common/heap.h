// Allocator tuning for a short process that may decode answers of many
// megabytes.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace sdk::heap {

// Called once at start, before much is allocated: large blocks come from the
// heap instead of mappings of their own, freed memory stays for the next
// allocation, the heap grows in big steps, and the first hundreds of
// megabytes of heap are offered huge pages (where the system grants them on
// request), address space only until written. A run then uses memory in
// steps of 2 MiB.
void Tune();

// Answers from this size on are large.
inline constexpr std::size_t kLargeAnswer = 256 * 1024;

// Before a large answer is stored and decoded: grows the heap by one large
// stretch and offers it huge pages (where the system grants them on request),
// so that decoding costs a few page faults instead of thousands. Only the
// first call does anything, and nothing when Tune readied such a stretch
// already.
void PrepareForLargeData();

// After Tune or PrepareForLargeData: offers huge pages to what the heap has
// grown by since, so that records decoded beyond the first stretch cost as
// few page faults. Cheap enough to call for every piece of an answer (no
// system call unless the heap grew); does nothing when neither readied the
// heap.
void FollowGrowth();

// Keeps a value the process no longer needs until the process ends, without
// ever destroying it: the system takes a process's memory back at once, while
// freeing the records of a large answer one by one costs a short command a
// noticeable part of its time. Only for values that own memory alone (no
// file, lock or connection) and only once the command is done with them.
void KeepUntilExit(std::shared_ptr<void> value);

template <typename T>
void KeepUntilExit(T&& value) {
  KeepUntilExit(std::shared_ptr<void>(std::make_shared<std::decay_t<T>>(std::forward<T>(value))));
}

}  // namespace sdk::heap
