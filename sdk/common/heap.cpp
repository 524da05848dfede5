#include "sdk/common/heap.h"

#include <mutex>
#include <vector>

namespace sdk::heap {

void KeepUntilExit(std::shared_ptr<void> value) {
  static std::mutex mu;
  // Never destroyed: what it holds stays reachable (not a leak) to the end.
  static auto* kept = new std::vector<std::shared_ptr<void>>;
  std::lock_guard lock(mu);
  kept->push_back(std::move(value));
}

}  // namespace sdk::heap
