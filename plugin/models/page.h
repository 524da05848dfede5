// One page of a list answer: the envelope shared by the catalog, offering and
// search listings.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/models/json.h"

namespace kt::models {

template <class T>
struct Page {
  int64_t Offset = 0;
  int64_t Limit = 0;
  int64_t TotalCount = 0;
  std::string First;
  std::string Next;
  NullableList<T> Resources;

  bool operator==(const Page&) const = default;
};

}  // namespace kt::models
