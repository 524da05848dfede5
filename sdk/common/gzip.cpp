#include "sdk/common/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace sdk::gzip {

namespace {

constexpr std::size_t kStep = 64 * 1024;

// The uncompressed size the last member's trailer announces (modulo 2^32).
std::size_t AnnouncedSize(std::string_view data) {
  if (data.size() < 18) return 0;  // header and trailer of the smallest member
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
  return static_cast<std::size_t>(p[0]) | static_cast<std::size_t>(p[1]) << 8 |
         static_cast<std::size_t>(p[2]) << 16 | static_cast<std::size_t>(p[3]) << 24;
}

bool StartsMember(std::string_view rest) {
  return rest.size() >= 2 && static_cast<unsigned char>(rest[0]) == 0x1f &&
         static_cast<unsigned char>(rest[1]) == 0x8b;
}

// The reason for data that does not inflate, in the words gzip readers
// commonly use: a bad header, a trailer that does not match the data, or
// compressed data that is corrupt at some offset.
std::string CorruptReason(const z_stream& zs) {
  const std::string msg = zs.msg != nullptr ? zs.msg : "";
  if (msg == "incorrect header check" || msg == "unknown compression method" || msg == "unknown header flags set" ||
      msg == "header crc mismatch")
    return "gzip: invalid header";
  if (msg == "incorrect data check" || msg == "incorrect length check") return "gzip: invalid checksum";
  return "flate: corrupt input before offset " + std::to_string(zs.total_in);
}

struct Stream {
  z_stream zs{};
  bool open = false;
  ~Stream() {
    if (open) inflateEnd(&zs);
  }
};

}  // namespace

Result<std::string> Gunzip(std::string_view data, std::size_t limit) {
  Stream s;
  if (inflateInit2(&s.zs, 15 + 16) != Z_OK) return Fail("gzip: cannot initialise");
  s.open = true;
  constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
  s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.zs.avail_in = static_cast<uInt>(std::min(data.size(), kMaxIn));
  std::size_t inLeft = data.size() - s.zs.avail_in;  // beyond what one call takes

  // Output goes straight into the string's own storage, which is never
  // zero-filled first; each round grows it and inflates until it is full,
  // the data ends or an error stops it.
  enum class Stop { kFull, kEnd, kTooLarge, kTruncated, kCorrupt };
  Stop stop = Stop::kFull;
  std::string out;
  std::size_t used = 0;
  std::size_t capacity = std::min(AnnouncedSize(data), limit) + 1;  // room to see the end
  while (stop == Stop::kFull) {
    out.resize_and_overwrite(capacity, [&](char* p, std::size_t n) {
      while (true) {
        if (used == n) return used;  // stop stays kFull
        const std::size_t room = std::min(n - used, kMaxIn);
        s.zs.next_out = reinterpret_cast<Bytef*>(p + used);
        s.zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        used += room - s.zs.avail_out;
        if (used > limit) {
          stop = Stop::kTooLarge;
          return used;
        }
        if (s.zs.avail_in == 0 && inLeft > 0) {
          const std::size_t more = std::min(inLeft, kMaxIn);
          s.zs.avail_in = static_cast<uInt>(more);
          inLeft -= more;
        }
        if (rc == Z_STREAM_END) {
          const std::size_t consumed = data.size() - inLeft - s.zs.avail_in;
          if (!StartsMember(data.substr(consumed)) || inflateReset(&s.zs) != Z_OK) {
            stop = Stop::kEnd;
            return used;
          }
        } else if (rc == Z_BUF_ERROR && s.zs.avail_in == 0) {
          stop = Stop::kTruncated;
          return used;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
          stop = Stop::kCorrupt;
          return used;
        }
      }
    });
    capacity = used + std::max(kStep, used / 2);
  }
  switch (stop) {
    case Stop::kEnd:
      return out;
    case Stop::kTooLarge:
      return Fail("gzip: output too large", std::string(kTooLargeKind));
    case Stop::kTruncated:
      return Fail("unexpected EOF");
    default:
      return Fail(CorruptReason(s.zs));
  }
}

struct Inflater::State {
  Stream stream;
  std::size_t limit = 0;
  std::size_t produced = 0;
  enum class Phase { kBefore, kInMember, kBetween, kIgnoring, kFailed } phase = Phase::kBefore;
  std::string carry;  // a lone byte after a member: maybe the start of the next one
  std::string out;    // output buffer
};

Inflater::Inflater(std::size_t limit) : s_(std::make_unique<State>()) {
  s_->limit = limit;
  s_->out.resize(kStep);
}

Inflater::~Inflater() = default;

Status Inflater::Feed(std::string_view in, const std::function<void(std::string_view)>& out) {
  using Phase = State::Phase;
  State& st = *s_;
  if (st.phase == Phase::kFailed) return Fail("gzip: input after a failure");
  if (st.phase == Phase::kIgnoring || in.empty()) return {};
  if (st.phase == Phase::kBetween) {
    // Another member, or bytes to ignore: the first two bytes tell.
    std::string head = st.carry;
    head.append(in.substr(0, 2 - head.size()));
    if (head.size() < 2) {
      st.carry = std::move(head);
      return {};
    }
    if (!StartsMember(head)) {
      st.phase = Phase::kIgnoring;
      return {};
    }
    const std::string carried = std::move(st.carry);
    st.carry.clear();
    if (!carried.empty()) {
      if (auto r = Run(carried, out); !r) return r;
    }
  }
  return Run(in, out);
}

Status Inflater::Run(std::string_view in, const std::function<void(std::string_view)>& out) {
  using Phase = State::Phase;
  State& st = *s_;
  z_stream& zs = st.stream.zs;
  if (st.phase == Phase::kBefore) {
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
      st.phase = Phase::kFailed;
      return Fail("gzip: cannot initialise");
    }
    st.stream.open = true;
    st.phase = Phase::kInMember;
  } else if (st.phase == Phase::kBetween) {
    if (inflateReset(&zs) != Z_OK) {
      st.phase = Phase::kFailed;
      return Fail(CorruptReason(zs));
    }
    st.phase = Phase::kInMember;
  }
  constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
  while (!in.empty()) {
    const std::size_t take = std::min(in.size(), kMaxIn);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(take);
    int rc = Z_OK;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(st.out.data());
      zs.avail_out = static_cast<uInt>(st.out.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      const std::size_t made = st.out.size() - zs.avail_out;
      if (made > 0) {
        if (made > st.limit - std::min(st.limit, st.produced)) {
          st.phase = Phase::kFailed;
          return Fail("gzip: output too large", std::string(kTooLargeKind));
        }
        st.produced += made;
        out(std::string_view(st.out.data(), made));
      }
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && zs.avail_in == 0)) {
        st.phase = Phase::kFailed;
        return Fail(CorruptReason(zs));
      }
    } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
    const std::size_t consumed = take - zs.avail_in;
    in.remove_prefix(consumed);
    if (rc == Z_STREAM_END) {
      // Another member may follow; anything else after a member is ignored.
      if (in.empty()) {
        st.phase = Phase::kBetween;
        return {};
      }
      if (in.size() == 1) {
        st.phase = Phase::kBetween;
        st.carry.clear();
        st.carry.push_back(in.front());
        return {};
      }
      if (!StartsMember(in) || inflateReset(&zs) != Z_OK) {
        st.phase = Phase::kIgnoring;
        return {};
      }
    }
  }
  return {};
}

Status Inflater::Finish() {
  using Phase = State::Phase;
  switch (s_->phase) {
    case Phase::kFailed: return Fail("gzip: input after a failure");
    case Phase::kBefore:
    case Phase::kInMember: return Fail("unexpected EOF");
    default: return {};
  }
}

}  // namespace sdk::gzip
