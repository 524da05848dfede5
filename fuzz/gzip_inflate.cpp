// gzip inflation of compressed answers: any input inflates or fails, never
// past the limit; a limit taken from the first byte makes the size check work.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sdk/common/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t limit = std::size_t{data[0]} << 6;
  const std::string_view body = fuzz::AsText(data + 1, size - 1);
  auto small = sdk::gzip::Gunzip(body, limit);
  if (small) FUZZ_CHECK(small->size() <= limit);
  auto large = sdk::gzip::Gunzip(body, std::size_t{1} << 24);
  if (large) {
    FUZZ_CHECK(large->size() <= (std::size_t{1} << 24));
    // Within the small limit both runs give the same output.
    if (large->size() <= limit) FUZZ_CHECK(small && *small == *large);
    if (large->size() > limit) FUZZ_CHECK(!small && small.error().kind == sdk::gzip::kTooLargeKind);
  }
  return 0;
}
