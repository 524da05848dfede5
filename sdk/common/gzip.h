// gzip decompression, for the embedded catalogs and for compressed answers.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/common/error.h"

namespace sdk::gzip {

// The error kind of output that would pass the caller's limit.
inline constexpr std::string_view kTooLargeKind = "gzip-too-large";

// Inflates gzip data: one member, or several one after the other; bytes
// after the last member that do not start another one are ignored. The
// output is allocated once, at the size the last member's trailer announces
// (only a hint: the buffer grows if the hint is short, and a hint beyond
// `limit` is not trusted). Fails with the reason ("unexpected EOF",
// "gzip: invalid header", "gzip: invalid checksum", "flate: corrupt input
// before offset N"), or with kind kTooLargeKind as soon as the output would
// pass `limit` bytes.
Result<std::string> Gunzip(std::string_view data,
                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// Inflates gzip data that arrives in pieces, by the rules of Gunzip: one
// member or several, bytes after the last member that do not start another
// one ignored, the same failures. Output is handed on in pieces as it comes.
class Inflater {
 public:
  explicit Inflater(std::size_t limit = std::numeric_limits<std::size_t>::max());
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates the next piece of input; `out` receives each piece of output
  // (never empty). After a failure nothing more is inflated.
  Status Feed(std::string_view in, const std::function<void(std::string_view)>& out);
  // The input has ended: "unexpected EOF" when it stopped inside a member
  // (or there was none).
  Status Finish();

 private:
  Status Run(std::string_view in, const std::function<void(std::string_view)>& out);

  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace sdk::gzip
