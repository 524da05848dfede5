#include "sdk/common/heap.h"
#include "sdk/common/sanitizer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Counted {
  explicit Counted(int* destroyed) : destroyed(destroyed) {}
  Counted(Counted&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)), data(std::move(other.data)) {}
  ~Counted() {
    if (destroyed != nullptr) ++*destroyed;
  }
  int* destroyed;
  std::vector<std::string> data;
};

TEST(KeepUntilExit, TheValueIsMovedInAndNeverDestroyed) {
  static int destroyed = 0;
  Counted value(&destroyed);
  value.data.assign(1000, std::string(100, 'x'));
  sdk::heap::KeepUntilExit(std::move(value));
  EXPECT_TRUE(value.data.empty());  // moved, not copied
  EXPECT_EQ(value.destroyed, nullptr);
  EXPECT_EQ(destroyed, 0);
  sdk::heap::KeepUntilExit(std::make_shared<Counted>(&destroyed));
  EXPECT_EQ(destroyed, 0);
}


// A line of the mapping that holds `address` in /proc/self/smaps: the one
// that starts with `field` (such as "VmFlags:").
std::string FieldOfMappingAt(std::uintptr_t address, const std::string& field) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
      continue;
    }
    if (inside && line.rfind(field, 0) == 0) return line;
  }
  return "";
}

std::string FlagsOfMappingAt(std::uintptr_t address) { return FieldOfMappingAt(address, "VmFlags:"); }

bool HugePagesOnRequest() {
  std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(thp, modes);
  return !modes.empty() && modes.find("[never]") == std::string::npos;
}

// Whether a 2 MiB block of a fresh mapping, offered huge pages before its
// first write, becomes a huge page now.
bool FreshMappingGetsAHugePage() {
  constexpr std::size_t kHuge = 2u << 20;
  void* map = mmap(nullptr, 2 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  auto* block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(map) + kHuge - 1) & ~(kHuge - 1));
  bool huge = madvise(block, kHuge, MADV_HUGEPAGE) == 0;
  if (huge) {
    std::fill_n(block, kHuge, 'x');
    huge = FieldOfMappingAt(reinterpret_cast<std::uintptr_t>(block), "AnonHugePages:").find(" 0 kB") == std::string::npos;
  }
  munmap(map, 2 * kHuge);
  return huge;
}

TEST(Tune, WhatTheProcessAllocatesFirstLandsInAHugePage) {
  if (sdk::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator does not use the heap";
  if (!HugePagesOnRequest()) GTEST_SKIP() << "no transparent huge pages";
  sdk::heap::Tune();  // as the program does at start
  // Small blocks, as a command's start allocates them.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 64; ++i) {
    blocks.emplace_back(new char[4000]);
    std::fill_n(blocks.back().get(), 4000, 'x');
  }
  const auto at = reinterpret_cast<std::uintptr_t>(blocks.back().get());
  EXPECT_NE(FlagsOfMappingAt(at).find(" hg"), std::string::npos) << FlagsOfMappingAt(at);
  // Offered before anything was written there, so the page is a huge one
  // (an offer after a write would leave small pages) whenever the system has
  // one to give, as it has for a fresh mapping offered the same way.
  const std::string huge = FieldOfMappingAt(at, "AnonHugePages:");
  if (huge.find(" 0 kB") != std::string::npos && !FreshMappingGetsAHugePage())
    GTEST_SKIP() << "the system grants no huge page at the moment";
  EXPECT_EQ(huge.find(" 0 kB"), std::string::npos) << huge;
}

TEST(FollowGrowth, WhatTheHeapGrowsByAfterALargeAnswerIsOfferedHugePages) {
  if (sdk::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator does not use the heap";
  if (!HugePagesOnRequest()) GTEST_SKIP() << "no transparent huge pages";

  sdk::heap::Tune();  // as the program does at start
  sdk::heap::PrepareForLargeData();
  const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Small blocks come from the heap, which grows past what was readied.
  std::vector<std::unique_ptr<char[]>> blocks;
  while (reinterpret_cast<std::uintptr_t>(sbrk(0)) < start + (96u << 20)) blocks.emplace_back(new char[60000]);
  sdk::heap::FollowGrowth();
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t probe = ((end - (8u << 20)) & ~std::uintptr_t{(2u << 20) - 1});
  ASSERT_GT(probe, start);
  EXPECT_NE(FlagsOfMappingAt(probe).find(" hg"), std::string::npos) << FlagsOfMappingAt(probe);
}

}  // namespace
