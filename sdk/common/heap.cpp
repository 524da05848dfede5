#include "sdk/common/heap.h"

#include "sdk/common/sanitizer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace sdk::heap {

namespace {

constexpr std::uintptr_t kHuge = 2 << 20;
constexpr std::uintptr_t kPage = 4096;
// The stretch of address space readied at start: what a run allocates, up to
// the records of tens of thousands of offerings and the views of them.
constexpr std::size_t kStretch = 384 << 20;
constexpr int kDefaultMmapMax = 65536;  // the allocator's own setting
// The end of the part of the heap offered huge pages; 0 when none is.
std::atomic<std::uintptr_t> advisedEnd{0};
bool readiedAtStart = false;

// Readies one stretch of heap at a huge-page boundary, all of it offered huge
// pages before anything is written there: a page can only become part of a
// huge page if nothing was written to its 2 MiB block before the offer. The
// break is first put one small page below a boundary (the allocator writes
// its bookkeeping there when it grows), then one block of the whole stretch
// is taken from the heap (not as a mapping of its own), so that the only
// other write, the header of the free rest, lands just past its end; the
// blocks in between are offered huge pages and the block is freed again.
// What the process allocates next comes from that untouched stretch, and
// every 2 MiB of it costs one page fault instead of 512: on some virtual
// machines a fault costs several microseconds, most of a short run's own
// time. The stretch is address space only until it is written.
bool StartInHugePages() {
  if (kAddressSanitizer) return false;  // the sanitizer's allocator keeps its own
  const auto cur = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t boundary = (cur + kPage + kHuge - 1) & ~(kHuge - 1);
  if (sbrk(static_cast<intptr_t>(boundary - kPage - cur)) == reinterpret_cast<void*>(-1)) return false;
  mallopt(M_MMAP_MAX, 0);  // a block of any size from the heap
  std::size_t size = kStretch;
  void* volatile block = nullptr;
  for (; size >= kStretch / 16; size /= 4) {
    block = std::malloc(size);
    if (block != nullptr) break;
  }
  mallopt(M_MMAP_MAX, kDefaultMmapMax);
  if (block == nullptr) return false;
  const auto start = reinterpret_cast<std::uintptr_t>(static_cast<void*>(block));
  bool offered = false;
  if (start >= boundary - kPage && start < boundary) {  // from the heap's end
    const std::uintptr_t last = (start + size) & ~(kHuge - 1);
    offered = madvise(reinterpret_cast<void*>(boundary), last - boundary, MADV_HUGEPAGE) == 0;
    if (offered) advisedEnd.store(last, std::memory_order_relaxed);
  }
  std::free(block);
  return offered && size == kStretch;
}

}  // namespace

void Tune() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold the allocator takes
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // No fast bins: the thread cache serves small blocks already, and with
  // fast bins every large request (such as a decoded list of records) first
  // sweeps them.
  mallopt(M_MXFAST, 0);
  // One arena for every thread: a thread that decodes an answer while it
  // arrives then allocates from the same heap as the rest, the heap that
  // PrepareForLargeData readies. A second arena would be mapped in small
  // pages, one page fault per 4 KiB of records.
  mallopt(M_ARENA_MAX, 1);
  readiedAtStart = StartInHugePages();
  mallopt(M_TOP_PAD, 16 << 20);
}

void PrepareForLargeData() {
  static bool done = false;
  if (done || readiedAtStart) return;
  done = true;
  // Blocks this large grow the heap (nothing of that size is free yet)
  // without being mapped on their own; once freed they are the heap's free
  // top, one stretch of address space that becomes memory only where it is
  // written. Everything the answer becomes (records, the lines of a view of
  // them, the text that is printed) then lands in huge pages: on some
  // virtual machines a page fault costs several microseconds, and a view of
  // ten thousand records would take thousands of them.
  constexpr std::size_t kPiece = kStretch / 16;
  constexpr int kPieces = 16;
  void* probes[kPieces] = {};
  int n = 0;
  while (n < kPieces && (probes[n] = std::malloc(kPiece)) != nullptr) ++n;
  if (n == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(probes[0]);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  for (int i = n - 1; i >= 0; --i) std::free(probes[i]);
  // Only when the blocks really came from the heap's end, one after another.
  const std::uintptr_t span = static_cast<std::uintptr_t>(n) * kPiece;
  if (end < begin + span || end - begin > span + (32 << 20)) return;
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0)
    advisedEnd.store(last, std::memory_order_relaxed);
}

void FollowGrowth() {
  std::uintptr_t advised = advisedEnd.load(std::memory_order_relaxed);
  if (advised == 0) return;
  // sbrk(0) only reads where the heap ends.
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  if (end <= advised) return;
  if (advisedEnd.compare_exchange_strong(advised, end, std::memory_order_relaxed))
    madvise(reinterpret_cast<void*>(advised), end - advised, MADV_HUGEPAGE);
}

void KeepUntilExit(std::shared_ptr<void> value) {
  static std::mutex mu;
  // Never destroyed: what it holds stays reachable (not a leak) to the end.
  static auto* kept = new std::vector<std::shared_ptr<void>>;
  std::lock_guard lock(mu);
  kept->push_back(std::move(value));
}

}  // namespace sdk::heap
