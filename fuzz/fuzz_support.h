// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/common/split.h"

namespace fuzz {

// The path of a file `name` in a private folder made for this run (removed
// at exit), for targets that read or write a real file.
inline std::string PrivateFile(const char* name) {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string tpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orbisel-fuzz-XXXXXX";
    if (mkdtemp(tpl.data()) == nullptr) std::abort();
    // Made before the handler is registered, so destroyed after it has run.
    static const std::string made = tpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return tpl;
  }();
  return dir + "/" + name;
}

// Stops the run with a message when a property of the code under test fails,
// so that the fuzzer records the input as a finding.
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

inline std::string_view AsText(const uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits the input at every NUL byte (used where a target needs several texts).
inline std::vector<std::string> SplitAtNul(std::string_view text) {
  const auto parts = sdk::SplitAt(text, '\0');
  return {parts.begin(), parts.end()};
}

// Counts the places where `needle` occurs in `text`.
inline std::size_t Count(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace fuzz
