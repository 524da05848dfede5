// Memory a short process no longer needs.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace sdk::heap {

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
