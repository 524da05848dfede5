#include "plugin/api/stream_decode.h"

#include <system_error>

#include "sdk/rest/client.h"

namespace kt::api {

namespace {

// Pieces are handed over in blocks of about this size.
constexpr std::size_t kBlock = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    return current_;
  }

 private:
  StreamDecode& owner_;
  std::string current_;  // the piece the parser reads
};

bool StreamDecode::Wants(int status) {
  if (status != 200 || !decode_ || worker_.joinable()) return false;
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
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
  gathering_.append(piece);
  if (gathering_.size() >= kBlock) Push(false);
}

void StreamDecode::Push(bool last) {
  {
    std::lock_guard lock(mu_);
    if (!done_ && !gathering_.empty()) pieces_.push_back(std::move(gathering_));
    if (last) ended_ = true;
  }
  gathering_.clear();
  ready_.notify_one();
}

void StreamDecode::End(bool /*whole*/) {
  // A body cut short is never used: its error is the exchange's.
  Push(true);
}

sdk::Status StreamDecode::Result() {
  {
    std::lock_guard lock(mu_);
    if (!ended_) {
      ended_ = true;
      ready_.notify_one();
    }
  }
  if (worker_.joinable()) worker_.join();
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
