#include "plugin/api/stream_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <system_error>

#include "sdk/common/heap.h"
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
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto holds = [](std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHighs) != 0;  // a byte of x is zero
  };
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (holds(word, '"') || holds(word, '\\')) break;
    i += 8;
  }
  while (i < n && p[i] != '"' && p[i] != '\\') ++i;
  return i;
}

// Below this much text still waiting for the decoding thread when the
// answer is in, sharing the rest of the work is not worth a thread's wait.
constexpr std::size_t kShareAtLeast = 256 * 1024;

constexpr std::string_view kPageHead = "{\"resources\":[";
constexpr std::string_view kPageTail = "]}";

// A page made of some records of an answer's list: the page's head, their
// text in pieces, its tail.
class RecordsPage : public kt::models::TextSource {
 public:
  explicit RecordsPage(const std::vector<std::string>& records) : records_(records) {}
  std::string_view Next() override {
    const std::size_t at = next_++;
    if (at == 0) return kPageHead;
    if (at <= records_.size()) return records_[at - 1];
    if (at == records_.size() + 1) return kPageTail;
    return {};
  }

 private:
  const std::vector<std::string>& records_;
  std::size_t next_ = 0;
};

// Whether the text is a closing bracket, then a closing brace, with blanks
// around the brace at most: the list was the last member of the page.
bool EndsThePage(std::string_view text) {
  std::size_t i = 0;
  if (i == text.size() || text[i++] != ']') return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size() || text[i++] != '}') return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i == text.size();
}

}  // namespace

template <class Comma>
void StreamDecode::Shape::Walk(std::string_view text, std::size_t offset, Comma&& comma) {
  constexpr std::size_t kKeyBytes = 16;
  const char* p = text.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (inString) {
      if (escaped) {
        escaped = false;
        continue;
      }
      const std::size_t plain = SkipPlainText(p, i, n);
      if (depth == 1 && keyPlain) {
        if (key.size() + (plain - i) > kKeyBytes) {
          keyPlain = false;  // longer than any name looked for
        } else {
          key.append(p + i, plain - i);
        }
      }
      i = plain;
      if (i == n) break;
      if (p[i] == '\\') {
        escaped = true;
        keyPlain = false;
      } else {
        inString = false;
      }
      continue;
    }
    switch (p[i]) {
      case '"':
        inString = true;
        if (depth == 1) {
          key.clear();
          keyPlain = true;
        }
        break;
      case ':':
        if (depth == 1) resourcesNext = keyPlain && key == "resources";
        break;
      case '[':
        if (++depth == 2 && resourcesNext) {
          inList = true;
          ++lists;
        }
        break;
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (depth == 2 && inList) {
          inList = false;
          listEnd = offset + i;
        }
        --depth;
        break;
      case ',':
        if (depth == 1) resourcesNext = false;
        if (depth == 2 && inList && comma(offset + i)) return;
        break;
      default:
        break;
    }
  }
}

// The text as the decoding thread sees it: the handed-over blocks in order,
// waiting for the next one while the answer is still arriving.
class StreamDecode::Source : public kt::models::TextSource {
 public:
  explicit Source(StreamDecode& owner) : owner_(owner) {}
  std::string_view Next() override {
    // The records of the last block may have grown the heap.
    sdk::heap::FollowGrowth();
    std::unique_lock lock(owner_.mu_);
    owner_.ready_.wait(lock, [this] { return !owner_.pieces_.empty() || owner_.ended_; });
    if (owner_.pieces_.empty()) return {};
    current_ = std::move(owner_.pieces_.front().text);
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
  const std::size_t before = gathering_.size();
  Gather(piece);
  if (tail_) {
    shape_.Walk(std::string_view(gathering_).substr(before), pushed_ + before, [](std::size_t) { return false; });
  }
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
      const std::size_t size = gathering_.size();
      pieces_.push_back(Piece{std::move(gathering_), pushed_, std::move(blockStart_)});
      pushed_ += size;
      blockStart_ = shape_;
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
  std::optional<std::function<void()>> append;
  if (worker_.joinable()) {
    append = DecodeTailHere();
    worker_.join();
  } else if (wanted_ && !done_) {
    Run();
  }
  if (append && outcome_) (*append)();
  if (!sawText_) return std::unexpected(sdk::rest::ErrEmptyResponseBody());
  return outcome_;
}

// With the whole page in and much of its list still waiting, the records
// from a comma past the middle of what waits up to the list's end are taken
// out of the queue and decoded here as a page of their own, while the
// decoding thread reads the rest followed by the end of the page. The end
// is held back until this decoding is done: when it fails, the records go
// back in their place, and the decoding thread reads the text as it came.
std::optional<std::function<void()>> StreamDecode::DecodeTailHere() {
  if (!tail_ || shape_.lists != 1 || shape_.inList || shape_.listEnd == std::string::npos) return std::nullopt;
  std::vector<std::string> records;
  std::string pageEnd;
  {
    std::lock_guard lock(mu_);
    if (done_ || !ended_ || pieces_.empty() || queued_ < kShareAtLeast) return std::nullopt;
    const std::size_t first = pieces_.front().offset;
    const std::size_t listEnd = shape_.listEnd;
    const std::size_t total = pieces_.back().offset + pieces_.back().text.size();
    if (listEnd < first || listEnd - first < kShareAtLeast || total - listEnd > 8) return std::nullopt;
    for (const auto& piece : pieces_) {
      const std::size_t end = piece.offset + piece.text.size();
      if (end > listEnd) pageEnd += std::string_view(piece.text).substr(listEnd > piece.offset ? listEnd - piece.offset : 0);
    }
    if (!EndsThePage(pageEnd)) return std::nullopt;

    // The first comma between records at or past the middle.
    const std::size_t middle = first + (listEnd - first) / 2;
    std::size_t comma = std::string::npos;
    std::size_t k = 0;
    while (k + 1 < pieces_.size() && pieces_[k + 1].offset <= middle) ++k;
    Shape shape = pieces_[k].start;
    for (; k < pieces_.size() && comma == std::string::npos; ++k) {
      shape.Walk(pieces_[k].text, pieces_[k].offset, [&](std::size_t at) {
        if (at < middle) return false;
        comma = at;
        return true;
      });
    }
    if (comma == std::string::npos || comma >= listEnd) return std::nullopt;

    // Before the comma stays queued; from after it to the list's end is
    // decoded here; the end of the page waits.
    std::deque<Piece> kept;
    queued_ = 0;
    for (auto& piece : pieces_) {
      const std::string_view text = piece.text;
      const auto at = [&](std::size_t offset) {
        return std::min(text.size(), offset > piece.offset ? offset - piece.offset : std::size_t{0});
      };
      const std::size_t keep = at(comma), from = at(comma + 1), to = at(listEnd);
      if (to > from) records.emplace_back(text.substr(from, to - from));
      if (keep > 0) {
        queued_ += keep;
        piece.text.resize(keep);
        kept.push_back(std::move(piece));
      }
    }
    pieces_ = std::move(kept);
    ended_ = false;
  }

  RecordsPage page(records);
  std::optional<std::function<void()>> append;
  try {
    if (auto decoded = tail_(page)) append = std::move(*decoded);
  } catch (...) {
  }
  sharedTail_ = append.has_value();
  {
    std::lock_guard lock(mu_);
    const auto queue = [this](std::string text) {
      queued_ += text.size();
      pieces_.push_back(Piece{std::move(text), 0, {}});
    };
    if (!done_) {
      if (!append) {
        queue(",");
        for (auto& r : records) queue(std::move(r));
      }
      queue(std::move(pageEnd));
    }
    ended_ = true;
  }
  ready_.notify_one();
  return append;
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
