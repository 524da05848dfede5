#include "sdk/common/heap.h"

#include <unistd.h>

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

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_IS_THE_SYSTEM_ALLOCATORS 0
#else
#define HEAP_IS_THE_SYSTEM_ALLOCATORS 1
#endif

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string FlagsOfMappingAt(std::uintptr_t address) {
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
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

TEST(FollowGrowth, WhatTheHeapGrowsByAfterALargeAnswerIsOfferedHugePages) {
  if (!HEAP_IS_THE_SYSTEM_ALLOCATORS) GTEST_SKIP() << "the sanitizer's allocator does not use the heap";
  std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(thp, modes);
  if (modes.find("[never]") != std::string::npos || modes.empty()) GTEST_SKIP() << "no transparent huge pages";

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
