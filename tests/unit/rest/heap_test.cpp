/*
 * Checks that KeepUntilExit takes its argument by move and that the destructor of the kept value
 * does not run during the test.
 */
#include "sdk/common/heap.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Counted {
  explicit Counted(int* destroyed) : destroyed(destroyed) {}
  Counted(Counted&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)), data(std::move(other.data)) {}
  ~Counted() {
    // A moved-from object holds null, so moving leaves the count alone.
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
  // If this temporary owner were released, the count would be 1.
  sdk::heap::KeepUntilExit(std::make_shared<Counted>(&destroyed));
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
