#include "plugin/api/stream_decode.h"

#include <cstdint>
#include <system_error>

#include "sdk/common/words.h"
#include "sdk/rest/client.h"

namespace kt::api {

namespace {

// Pieces are handed over in blocks of about this size.
constexpr std::size_t kBlock = 64 * 1024;
// The HTTP client waits while this much text is waiting for the decoder, so
// that an answer arriving faster than it is decoded (an inflating gzip body)
// does not pile up in memory.
constexpr std::size_t kMaxQueued = 8u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first position from `i` on that holds a quote or a backslash (n when
// none does): the text of a string up to there needs no look. Eight bytes
// at a time, a word whose bytes hold neither is passed over at once.
std::size_t SkipPlainText(const char* p, std::size_t i, std::size_t n) {
  while (i + 8 <= n) {
    const std::uint64_t word = sdk::words::Load(p + i);
    if (sdk::words::HoldsByte(word, '"') || sdk::words::HoldsByte(word, '\\')) break;
    i += 8;
  }
  while (i < n && p[i] != '"' && p[i] != '\\') ++i;
  return i;
}

}  // namespace

// The text as the decoding thread sees it: the handed-over blocks in order,
// waiting for the next one while the answer is still arriving.
class StreamDecode::Source : public kt::models::TextSource {
 public:
  explicit Source(StreamDecode& owner) : owner_(owner) {}
  std::string_view Next() override {
    std::unique_lock lock(owner_.mu_);
    owner_.ready_.wait(lock, [this] { return !owner_.pieces_.empty() || owner_.ended_; });
    if (owner_.pieces_.empty()) return {};
    current_ = std::move(owner_.pieces_.front());
    owner_.pieces_.pop_front();
    owner_.queued_ -= current_.size();
    owner_.room_.notify_one();
    return current_;
  }

 private:
  StreamDecode& owner_;
  std::string current_;  // the piece the parser reads
};

bool StreamDecode::Wants(int status) {
  if (status != 200 || !decode_ || wanted_) return false;
  wanted_ = true;
  return true;
}

// The decoding thread starts with the first full block: an answer shorter
// than that is decoded on the caller's thread once it is whole, without the
// cost of a thread.
void StreamDecode::StartWorker() {
  if (worker_.joinable() || inline_) return;
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    inline_ = true;  // the whole text is queued and decoded by Result()
  }
}

void StreamDecode::Run() {
  Source source(*this);
  sdk::Status st;
  try {
    st = decode_(source);
  } catch (...) {
    st = sdk::Fail("cannot decode the answer");
  }
  std::lock_guard lock(mu_);
  outcome_ = std::move(st);
  done_ = true;
  pieces_.clear();  // nothing more is read
  queued_ = 0;
  room_.notify_one();
}

void StreamDecode::Take(std::string_view piece) {
  if (!sawText_) {
    for (char c : piece) {
      if (!IsBlank(c)) {
        sawText_ = true;
        break;
      }
    }
  }
  Gather(piece);
  if (gathering_.size() >= kBlock) Push(false);
}

// Appends a piece with every run of white space outside strings cut to its
// first character. The parser keeps the white space before a token with the
// token's text, so a long run (an answer of blanks, as from a small gzip
// body that inflates a thousandfold) would otherwise be held whole in memory.
void StreamDecode::Gather(std::string_view piece) {
  const char* p = piece.data();
  const std::size_t n = piece.size();
  std::size_t run = 0;  // where the text still to be appended begins
  for (std::size_t i = 0; i < n; ++i) {
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
        continue;
      }
      i = SkipPlainText(p, i, n);
      if (i == n) break;
      if (p[i] == '\\') {
        escaped_ = true;
      } else if (p[i] == '"') {
        inString_ = false;
      }
      continue;
    }
    const char c = p[i];
    if (c == '"') {
      inString_ = true;
      lastBlank_ = false;
    } else if (!IsBlank(c)) {
      lastBlank_ = false;
    } else if (!lastBlank_) {
      lastBlank_ = true;
    } else {
      // The rest of a run of blanks is left out.
      gathering_.append(p + run, i - run);
      while (i + 1 < n && IsBlank(p[i + 1])) ++i;
      run = i + 1;
    }
  }
  gathering_.append(p + run, n - run);
}

void StreamDecode::Push(bool last) {
  if (!last) StartWorker();
  {
    std::unique_lock lock(mu_);
    if (worker_.joinable()) room_.wait(lock, [this] { return done_ || queued_ < kMaxQueued; });
    if (!done_ && !gathering_.empty()) {
      queued_ += gathering_.size();
      pieces_.push_back(std::move(gathering_));
    }
    if (last) ended_ = true;
  }
  gathering_.clear();
  ready_.notify_one();
}

void StreamDecode::End(bool whole) {
  if (whole) {
    Push(true);
    return;
  }
  // A body cut short is never used (its error is the exchange's): the
  // decoder is not kept busy with the rest of it.
  {
    std::lock_guard lock(mu_);
    pieces_.clear();
    queued_ = 0;
    ended_ = true;
  }
  gathering_.clear();
  ready_.notify_one();
}

sdk::Status StreamDecode::Result() {
  {
    std::lock_guard lock(mu_);
    if (!ended_) {
      ended_ = true;
      ready_.notify_one();
    }
  }
  if (worker_.joinable()) {
    worker_.join();
  } else if (wanted_ && !done_) {
    Run();
  }
  if (!sawText_) return std::unexpected(sdk::rest::ErrEmptyResponseBody());
  return outcome_;
}

StreamDecode::~StreamDecode() {
  {
    std::lock_guard lock(mu_);
    ended_ = true;
  }
  ready_.notify_one();
  if (worker_.joinable()) worker_.join();
}

}  // namespace kt::api
