/*
 * Answers a GET from a regular file below the root folder, behind the check that Server::Guard
 * wraps around the reply. Handle first settles from method, path and file system whether the
 * request is its own, then reads the file and has Prepare compress it and count its records.
 * Prepare's results are shared between requests in a map guarded by a mutex and keyed by the
 * file's identity, size and modification time, so a changed file gets a new entry. Send then
 * writes the gzip form or the file's own bytes, whole or in pieces.
 */
#include "tools/emulator/static_answers.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/emulator/server.h"
#include "tools/emulator/stream_page.h"

namespace emu {

namespace {

// Upper bound for one write to the sink when an answer goes out in pieces.
constexpr std::size_t kPiece = 64 * 1024;

// Counts the records of a page's "resources" list without building the
// document.
class RecordCount : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::size_t count = 0;
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  // Depth 1 is the inside of the outermost object, so a "resources" array nested deeper is not
  // taken for the list. With {"resources":[{"id":1},{"id":2}]} the array opens at depth 1 and
  // listDepth_ becomes 2; both inner objects open at depth 2 and count, while the ids arrive at
  // depth 3 and do not.
  bool start_array(std::size_t) override {
    const bool list = depth_ == 1 && key_ == "resources";
    Open();
    if (list) listDepth_ = depth_;
    return true;
  }
  // The comparison comes before Close, because listDepth_ is the depth inside the list, not around
  // it.
  bool end_array() override {
    if (depth_ == listDepth_) listDepth_ = 0;
    return Close();
  }
  bool key(string_t& k) override {
    if (depth_ == 1) key_ = k;
    return true;
  }
  // Returning false ends the parse without an exception. The count reached so far stands, and
  // Prepare does not look at the parse result, so a file that is not JSON is still answered.
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

 private:
  // Open calls this before it raises the depth, so an object or array in the list counts once, as
  // an element of its parent.
  bool Value() {
    if (listDepth_ != 0 && depth_ == listDepth_) ++count;
    return true;
  }
  bool Open() {
    Value();
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  // 0 while no "resources" list is open.
  int listDepth_ = 0;
  std::string key_;
};

// A path of plain segments: no empty, "." or ".." segment, nothing that
// could leave the root.
bool PlainPath(std::string_view path) {
  // The bare "/" is refused here, as it names no file.
  if (path.size() < 2 || path.front() != '/') return false;
  path.remove_prefix(1);
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) {
      return false;
    }
    // The last segment has passed the test above. A trailing slash, as in "/a/", leaves an empty
    // last segment and is refused there.
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// Both paths are resolved through symbolic links first, so a link that leads out of the root does
// not pass. The comparison goes by path component: "/srv/ab/x" is not below "/srv/a", and the root
// itself is not below itself. A path that cannot be resolved counts as outside.
bool Below(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(file, ec);
  if (ec) return false;
  const auto base = std::filesystem::canonical(root, ec);
  if (ec) return false;
  auto [end, rest] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  return end == base.end() && rest != real.end();
}

// The gzip form as the server's own compression makes it (default level,
// gzip wrapper).
std::string Gzip(const std::string& text) {
  z_stream zs{};
  // 15 is the largest window size; adding 16 makes zlib write a gzip header and trailer instead of
  // the zlib ones.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH can
  // complete the stream.
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // An empty string can stand for failure because even empty input gives a gzip header and
  // trailer.
  return rc == Z_STREAM_END ? out : std::string();
}

bool AcceptsGzip(const httplib::Request& req) {
  return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// The provider runs after the handler has returned, so it shares ownership of the bytes. The
// offset sits behind a pointer because it must advance from one call to the next, while the
// lambda's own captures are const.
void Send(httplib::Response& res, std::shared_ptr<const std::string> bytes, bool chunked) {
  res.status = 200;
  if (!chunked) {
    res.set_content(*bytes, "application/json");
    return;
  }
  auto offset = std::make_shared<std::size_t>(0);
  res.set_chunked_content_provider("application/json", [bytes, offset](std::size_t, httplib::DataSink& sink) {
    // 150000 bytes go out as pieces of 65536, 65536 and 18928.
    const std::size_t n = std::min(kPiece, bytes->size() - *offset);
    if (!sink.write(bytes->data() + *offset, n)) return false;
    *offset += n;
    if (*offset == bytes->size()) sink.done();
    return true;
  });
}

}  // namespace

std::optional<StaticAnswers::Prepared> StaticAnswers::Prepare(const std::string& path, const std::string& text) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Nanosecond times let a rewrite of equal size within the same second still change the key.
  const auto key = std::make_tuple(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                                   static_cast<int64_t>(st.st_size),
                                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  {
    // The lock covers only the lookup, so compressing a large file does not hold up requests for
    // others.
    std::lock_guard lock(mu_);
    if (auto it = prepared_.find(key); it != prepared_.end()) return it->second;
  }
  Prepared made;
  made.gzip = std::make_shared<const std::string>(Gzip(text));
  if (made.gzip->empty()) return std::nullopt;
  // The services stream a page of many records (see stream_page.h).
  RecordCount records;
  nlohmann::json::sax_parse(text, &records);
  made.chunked = records.count >= kStreamedPageRecords;
  std::lock_guard lock(mu_);
  // Two first requests for one file may both do the work; emplace keeps the entry that came first,
  // and both get that one. The returned copy shares the gzip bytes with the map.
  return prepared_.emplace(key, std::move(made)).first->second;
}

bool StaticAnswers::Handle(Server& server, const httplib::Request& req, httplib::Response& res) {
  if (req.method != "GET" || !PlainPath(req.path)) return false;
  const std::filesystem::path file = std::filesystem::path(root_) / req.path.substr(1);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || !Below(file, root_)) return false;

  // The wrapped handler is called within this same statement, so capturing the local `file` by
  // reference holds.
  server.Guard([this, &file](const httplib::Request& r, httplib::Response& out, const std::string&) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return SendError(out, ApiError{500, "internal", "The answer file could not be read"});
    // Needed for plain answers too, since it also decides whether the answer is chunked.
    auto prepared = Prepare(file.string(), text.str());
    if (!prepared) return SendError(out, ApiError{500, "internal", "The answer file could not be compressed"});
    if (!AcceptsGzip(r)) {
      return Send(out, std::make_shared<const std::string>(std::move(text).str()), prepared->chunked);
    }
    // The bytes are gzip already: the server must not compress them again,
    // and it compresses whenever the request offers gzip.
    const_cast<httplib::Request&>(r).headers.erase("Accept-Encoding");
    out.set_header("Content-Encoding", "gzip");
    Send(out, prepared->gzip, prepared->chunked);
  })(req, res);
  return true;
}

}  // namespace emu
