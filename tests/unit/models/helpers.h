// Shared helpers of the record tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "plugin/models/models.h"

namespace models_test {

inline constexpr const char* kZero = "0001-01-01T00:00:00Z";

// The compact form of a hand-written fixture, members in the fixture's order.
inline std::string Canon(std::string_view fixture) {
  auto doc = kt::models::ParseJSON(fixture);
  EXPECT_TRUE(doc.has_value()) << "fixture is not JSON: " << fixture;
  return doc ? kt::models::Dump(*doc) : std::string();
}

// Reads `body` as a T and writes it back compactly.
template <class T>
std::string RoundTrip(std::string_view body) {
  auto rec = kt::models::FromJSONText<T>(body);
  EXPECT_TRUE(rec.has_value()) << (rec ? "" : rec.error().message);
  return rec ? kt::models::ToJSONText(*rec) : std::string();
}

// Reads `body` as a T, which must fail; returns the error text.
template <class T>
std::string ReadError(std::string_view body) {
  auto rec = kt::models::FromJSONText<T>(body);
  EXPECT_FALSE(rec.has_value()) << "unexpectedly read: " << body;
  return rec ? std::string() : rec.error().message;
}

}  // namespace models_test
