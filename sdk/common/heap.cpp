#include "sdk/common/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace sdk::heap {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSystemHeap = false;  // the sanitizer's allocator keeps its own
#else
constexpr bool kSystemHeap = true;
#endif

constexpr std::uintptr_t kHuge = 2 << 20;
constexpr std::uintptr_t kPage = 4096;
// Readied at start: what a short command allocates.
constexpr std::size_t kStartStretch = 32 << 20;
// Readied before a large answer: up to the records of tens of thousands of
// offerings and the views of them.
constexpr std::size_t kLargeStretch = 384 << 20;
constexpr int kDefaultMmapMax = 65536;  // the allocator's own setting
// The end of the part of the heap offered huge pages; 0 when none is.
std::atomic<std::uintptr_t> advisedEnd{0};

// Grows the heap by one stretch of up to `size` bytes (a quarter, a
// sixteenth when the system refuses more) and offers it huge pages before
// anything is written there: a page can only become part of a huge page if
// nothing was written to its 2 MiB block before the offer. One block of the
// whole stretch is taken from the heap (not as a mapping of its own), so that
// the allocator's only write in the new part, the header of the free rest,
// lands just past its end; the blocks in between are offered huge pages and
// the block is freed again. What the process allocates next comes from that
// untouched stretch, and every 2 MiB of it costs one page fault instead of
// 512: on some virtual machines a fault costs several microseconds. The
// stretch is address space only until it is written. `from`: where the
// offer begins (the heap's end, rounded up to a huge page).
void ReadyStretch(std::size_t size, std::uintptr_t from) {
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  mallopt(M_MMAP_MAX, 0);  // a block of any size from the heap
  void* volatile block = nullptr;
  for (std::size_t least = size / 16; size >= least; size /= 4) {
    block = std::malloc(size);
    if (block != nullptr) break;
  }
  mallopt(M_MMAP_MAX, kDefaultMmapMax);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(static_cast<void*>(block));
  // Only a block carved from the heap's free end (or begun right at it)
  // reaches past where the heap ended before.
  if (start <= end + kPage && start + size > end) {
    const std::uintptr_t last = (start + size) & ~(kHuge - 1);
    if (last > from && madvise(reinterpret_cast<void*>(from), last - from, MADV_HUGEPAGE) == 0)
      advisedEnd.store(last, std::memory_order_relaxed);
  }
  std::free(block);
}

// The heap's first stretch. The break is first put one small page below a
// boundary: the allocator writes its bookkeeping there when it grows.
void StartInHugePages() {
  if (!kSystemHeap) return;
  const auto cur = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t boundary = (cur + kPage + kHuge - 1) & ~(kHuge - 1);
  if (sbrk(static_cast<intptr_t>(boundary - kPage - cur)) == reinterpret_cast<void*>(-1)) return;
  ReadyStretch(kStartStretch, boundary);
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
  StartInHugePages();
  mallopt(M_TOP_PAD, 16 << 20);
}

void PrepareForLargeData() {
  static bool done = false;
  if (done || !kSystemHeap) return;
  done = true;
  // Everything the answer becomes (records, the lines of a view of them, the
  // text that is printed) then lands in huge pages; a view of ten thousand
  // records would otherwise take thousands of faults.
  const std::uintptr_t before = advisedEnd.load(std::memory_order_relaxed);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  ReadyStretch(kLargeStretch, before != 0 ? before : (end + kHuge - 1) & ~(kHuge - 1));
  // The block past the start's stretch holds the header the allocator wrote
  // there: it is made a huge page at once (where the system can), or it
  // would stay in small pages.
  if (before != 0 && advisedEnd.load(std::memory_order_relaxed) > before)
    (void)madvise(reinterpret_cast<void*>(before), kHuge, MADV_COLLAPSE);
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
