// The platform HTTP client over libcurl: one easy handle per client object
// keeps that client's connections (and its loaded trust store) alive between
// requests.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "sdk/common/gzip.h"
#include "sdk/common/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"
#include "sdk/rest/curl_api.h"
#include "sdk/rest/trust_store.h"
#include "sdk/rest/url.h"

namespace sdk::rest {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Upper bound for a phase whose configured limit is zero, so that no request
// can wait for ever.
constexpr milliseconds kFallbackLimit{300000};

milliseconds Effective(milliseconds limit) { return limit.count() > 0 ? limit : kFallbackLimit; }

// The overall limit of one exchange: the request's own, else the transport's
// (zero: none).
milliseconds TotalLimit(const TransportOptions& opts, const HTTPRequest& req) {
  return req.Timeout.count() > 0 ? req.Timeout : opts.Limits.Total;
}

std::string DurationText(milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{:g}s", static_cast<double>(d.count()) / 1000.0);
}

std::string EnvAny(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

// Scheme (lower case) and host (without port and brackets) of a URL.
std::pair<std::string, std::string> SchemeAndHost(std::string_view url) {
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  std::string scheme = AsciiLower(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  const std::string host = !rest.empty() && rest.front() == '['
                               ? AsciiLower(rest.substr(1, rest.find(']') - 1))
                               : AsciiLower(rest.substr(0, rest.find(':')));
  return {scheme, host};
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// The proxy for a URL from HTTP_PROXY / HTTPS_PROXY (either case); "" for a
// direct connection. Loopback destinations never use a proxy.
std::string ProxyFor(std::string_view url) {
  auto [scheme, host] = SchemeAndHost(url);
  if (IsLoopback(host)) return {};
  if (scheme == "https") return EnvAny("HTTPS_PROXY", "https_proxy");
  if (scheme == "http") return EnvAny("HTTP_PROXY", "http_proxy");
  return {};
}

// The proxy that an exchange with the URL went through for sure: ProxyFor's,
// unless NO_PROXY may exempt the host (an entry "*", an address range, the
// host itself or one of its parent domains); "" otherwise.
std::string SurelyProxiedBy(std::string_view url) {
  std::string proxy = ProxyFor(url);
  if (proxy.empty()) return proxy;
  std::string host = SchemeAndHost(url).second;
  if (host.ends_with('.')) host.pop_back();
  const std::string noProxy = AsciiLower(EnvAny("NO_PROXY", "no_proxy"));
  std::string_view list = noProxy;
  while (!list.empty()) {
    const std::size_t cut = list.find_first_of(", ");
    std::string_view entry = list.substr(0, cut);
    list.remove_prefix(cut == std::string_view::npos ? list.size() : cut + 1);
    if (entry == "*" || entry.find('/') != std::string_view::npos) return {};
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.empty()) continue;
    if (host == entry || (host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.')) return {};
  }
  return proxy;
}

void Trim(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
}

enum class Abort { kNone, kHeader, kBody, kSlow };

// Per-exchange state shared with the library's callbacks.
struct Transfer {
  const internal::CurlAPI* api = nullptr;
  CURL* easy = nullptr;
  Response* resp = nullptr;
  // The answer arrives in pieces of a few kilobytes, as it travelled (a
  // compressed answer is inflated once at the end, into a buffer of its
  // announced size). The pieces are kept in blocks and joined once: a
  // growing buffer would copy a large answer at every doubling and touch
  // twice its size in fresh memory.
  std::vector<std::string> blocks;
  // An answer of announced length (Content-Length) goes straight into the
  // response body, reserved once at that size: no blocks, no join.
  std::size_t announced = std::string::npos;
  bool direct = false;
  std::size_t received = 0;
  std::size_t maxBody = 0;
  bool tooLarge = false;
  milliseconds connectLimit{};
  milliseconds headerLimit{};
  milliseconds bodyLimit{};
  Clock::time_point start;
  Clock::time_point mark;  // start of the current wait
  bool sending = false;    // connection ready, request going out
  bool headersDone = false;
  curl_off_t lastUp = -1;
  curl_off_t lastDown = -1;
  // Low-speed rule: bytes moved (both ways) at moments since the request
  // went out; fewer than kLowSpeedBytes within any window of `slowWindow`
  // ends the exchange.
  milliseconds slowWindow{};
  std::deque<std::pair<Clock::time_point, curl_off_t>> moved;
  Abort aborted = Abort::kNone;
  // A body handed to the request's reader as it arrives (decided at its
  // first byte), inflated on the way when it is gzip.
  BodyReader* reader = nullptr;
  bool decided = false;
  bool streaming = false;
  std::unique_ptr<sdk::gzip::Inflater> inflater;
  std::string streamError;  // why the reader's body was cut short
};

constexpr curl_off_t kLowSpeedBytes = 1024;

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  Response& r = *t->resp;
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim answer) starts over.
    r.Headers.clear();
    r.RawHeader.clear();
    t->headersDone = false;
    t->announced = std::string::npos;
    std::string_view status = line;
    Trim(status);
    std::size_t sp = status.find(' ');
    r.Proto = std::string(status.substr(0, sp));
    r.Status = sp == std::string_view::npos ? std::string{} : std::string(status.substr(sp + 1));
    r.RawHeader.append(line);
    return line.size();
  }
  r.RawHeader.append(line);
  std::string_view content = line;
  Trim(content);
  if (content.empty()) {
    t->headersDone = true;
    t->mark = Clock::now();
    // An answer announced larger than the limit is refused before its body.
    if (t->announced != std::string::npos && t->announced > t->maxBody) {
      t->tooLarge = true;
      return 0;
    }
    return line.size();
  }
  std::size_t colon = content.find(':');
  if (colon != std::string_view::npos) {
    std::string_view key = content.substr(0, colon);
    std::string_view value = content.substr(colon + 1);
    Trim(key);
    Trim(value);
    std::string canonical = CanonicalHeaderKey(key);
    if (canonical == "Content-Length") {
      std::size_t length = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      t->announced = ec == std::errc() && end == value.data() + value.size() ? length : std::string::npos;
    }
    r.Headers[std::move(canonical)].emplace_back(value);
  }
  return line.size();
}

// The content codings of an answer other than identity, lower-case, in order.
std::vector<std::string> ContentCodings(const Response& r) {
  std::vector<std::string> codings;
  auto found = r.Headers.find("Content-Encoding");
  if (found == r.Headers.end()) return codings;
  for (const std::string& value : found->second) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view token = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      Trim(token);
      std::string lower = AsciiLower(token);
      if (!lower.empty() && lower != "identity") codings.push_back(std::move(lower));
    }
  }
  return codings;
}

// At the first byte of a body: whether the request's reader takes it. Only
// bodies without an encoding or in gzip are handed on; others stay in the
// response (and fail there as before).
void DecideStreaming(Transfer& t) {
  t.decided = true;
  if (t.reader == nullptr) return;
  long code = 0;
  t.api->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  const std::vector<std::string> codings = ContentCodings(*t.resp);
  if (codings.size() > 1) return;
  const bool gzip = codings.size() == 1;
  if (gzip && codings[0] != "gzip" && codings[0] != "x-gzip") return;
  if (!t.reader->Wants(static_cast<int>(code))) return;
  t.streaming = true;
  if (gzip) t.inflater = std::make_unique<sdk::gzip::Inflater>(t.maxBody);
}

size_t StreamBody(Transfer& t, std::string_view piece) {
  t.received += piece.size();
  if (!t.inflater) {
    t.reader->Take(piece);
    return piece.size();
  }
  auto st = t.inflater->Feed(piece, [&t](std::string_view out) { t.reader->Take(out); });
  if (!st) {
    t.tooLarge = st.error().Is(std::string(sdk::gzip::kTooLargeKind));
    t.streamError = st.error().message;
    return 0;  // aborts the transfer
  }
  return piece.size();
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  if (t->received + len > t->maxBody) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  if (!t->decided) DecideStreaming(*t);
  if (t->streaming) return StreamBody(*t, std::string_view(data, len));
  if (t->received == 0 && t->blocks.empty() && t->announced != std::string::npos && t->announced <= t->maxBody) {
    t->resp->Body.clear();
    t->resp->Body.reserve(t->announced);
    t->direct = true;
  }
  if (t->direct && t->resp->Body.capacity() - t->resp->Body.size() >= len) {
    t->resp->Body.append(data, len);
    t->received += len;
    return len;
  }
  if (t->direct) {
    // More than announced: the rest goes into blocks after what is there.
    t->blocks.push_back(std::move(t->resp->Body));
    t->resp->Body.clear();
    t->direct = false;
  }
  constexpr std::size_t kBlock = 256 * 1024;
  if (t->blocks.empty() || t->blocks.back().capacity() - t->blocks.back().size() < len) {
    t->blocks.emplace_back().reserve(std::max(len, kBlock));
  }
  t->blocks.back().append(data, len);
  t->received += len;
  return len;
}

void JoinBlocks(Transfer& t) {
  if (t.blocks.size() == 1) {
    t.resp->Body = std::move(t.blocks.front());
  } else if (!t.blocks.empty()) {
    t.resp->Body.reserve(t.received);
    for (auto& b : t.blocks) {
      t.resp->Body += b;
      std::string().swap(b);
    }
  }
  t.blocks.clear();
}

// Decodes the answer's content encoding in place: gzip, or none. Returns
// false with the reason, or with t.tooLarge set, when it cannot.
bool Inflate(Transfer& t, std::string& error) {
  Response& r = *t.resp;
  const std::vector<std::string> codings = ContentCodings(r);
  if (codings.empty() || r.Body.empty()) return true;
  if (codings.size() != 1 || (codings[0] != "gzip" && codings[0] != "x-gzip")) {
    error = "unsupported content encoding:";
    for (const std::string& value : r.Headers.find("Content-Encoding")->second) error += " " + value;
    return false;
  }
  auto text = sdk::gzip::Gunzip(r.Body, t.maxBody);
  if (!text) {
    t.tooLarge = text.error().Is(std::string(sdk::gzip::kTooLargeKind));
    error = text.error().message;
    return false;
  }
  r.Body = std::move(*text);
  return true;
}

// True when fewer than kLowSpeedBytes moved within the last window. The
// samples keep the first moment of each total and the newest sample that is
// at least a window old (the window's starting total).
bool SlowerThanAllowed(Transfer& t, Clock::time_point now, curl_off_t total) {
  if (t.slowWindow.count() <= 0) return false;
  if (t.moved.empty() || t.moved.back().second != total) t.moved.emplace_back(now, total);
  const Clock::time_point windowStart = now - t.slowWindow;
  while (t.moved.size() > 1 && t.moved[1].first <= windowStart) t.moved.pop_front();
  if (t.moved.front().first > windowStart) return false;  // not a whole window yet
  return total - t.moved.front().second < kLowSpeedBytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  auto now = Clock::now();
  if (!t->sending) {
    curl_off_t pre = 0;
    t->api->easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pre);
    if (pre > 0) {
      t->sending = true;
      t->mark = now;
      t->moved.emplace_back(now, up + down);
    } else {
      // Still connecting (bounded by the connect limit); the header limit
      // runs on top of it in case a reused connection reports no time.
      if (now - t->start > t->connectLimit + t->headerLimit) {
        t->aborted = Abort::kHeader;
        return 1;
      }
      return 0;
    }
  }
  if (up != t->lastUp || down != t->lastDown) {
    t->lastUp = up;
    t->lastDown = down;
    t->mark = now;
  }
  milliseconds limit = t->headersDone ? t->bodyLimit : t->headerLimit;
  if (now - t->mark > limit) {
    t->aborted = t->headersDone ? Abort::kBody : Abort::kHeader;
    return 1;
  }
  if (SlowerThanAllowed(*t, now, up + down)) {
    t->aborted = Abort::kSlow;
    return 1;
  }
  return 0;
}

// The library's built-in certificate bundle or directory ("" when none), as
// a freshly reset handle reports it.
std::string BuiltIn(const internal::CurlAPI& c, CURL* h, CURLINFO what) {
  char* value = nullptr;
  if (c.easy_getinfo(h, what, &value) != CURLE_OK || value == nullptr) return {};
  return value;
}

bool IsTLSFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

// One exchange on one easy handle: the state its callbacks write into, the
// header list it sends, and its error text. Lives at a fixed address until
// the exchange is finished.
struct HopState {
  Response resp;
  Transfer t;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {0};
};

// Sets the handle up for one exchange without following redirects; the
// request and the exchange must outlive the transfer.
void Prepare(const internal::CurlAPI& c, CURL* h, const TransportOptions& opts, const HTTPRequest& req,
             HopState& ex) {
  c.easy_reset(h);  // keeps the handle's connections and caches

  Transfer& t = ex.t;
  t.api = &c;
  t.easy = h;
  t.resp = &ex.resp;
  t.reader = req.Reader.get();
  t.maxBody = opts.MaxBodyBytes;
  t.connectLimit = Effective(opts.Limits.Connect);
  t.headerLimit = Effective(opts.Limits.ResponseHeader);
  t.bodyLimit = Effective(opts.Limits.BodyIdle);
  t.slowWindow = opts.Limits.BodyIdle;
  t.start = t.mark = Clock::now();

  c.easy_setopt(h, CURLOPT_ERRORBUFFER, ex.errbuf);
  c.easy_setopt(h, CURLOPT_URL, req.URL.c_str());
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by the caller of this function, which decides
  // which headers may go to the next address. The path is sent as built:
  // "%2E" segments stay escaped and "." / ".." segments are not folded.
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  c.easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  // gzip only: it is what services compress with, and a server that would
  // pick a slower encoding from a longer list is never offered one. The
  // answer is inflated here rather than by the library (see Inflate).
  c.easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  c.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // Certificates are always verified, against the system trust store or the
  // one named by SSL_CERT_FILE / SSL_CERT_DIR; only the locations that apply
  // are handed to the library, so no certificate file is read for nothing.
  c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const internal::TrustStore trust = internal::ChooseTrustStore(
      std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"), BuiltIn(c, h, CURLINFO_CAINFO),
      BuiltIn(c, h, CURLINFO_CAPATH), &internal::HasHashedCertificates);
  if (!trust.builtIn) {
    c.easy_setopt(h, CURLOPT_CAINFO, trust.file.empty() ? nullptr : trust.file.c_str());
    c.easy_setopt(h, CURLOPT_CAPATH, trust.dir.empty() ? nullptr : trust.dir.c_str());
  }

  // The proxy is chosen here for both cases of the variable names (the
  // library alone ignores an upper-case HTTP_PROXY).
  const std::string proxy = ProxyFor(req.URL);
  const std::string noProxy = EnvAny("NO_PROXY", "no_proxy");
  c.easy_setopt(h, CURLOPT_PROXY, proxy.c_str());  // "" = direct
  if (!noProxy.empty()) c.easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());

  // Time limits.
  c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectLimit.count()));
  if (const milliseconds total = TotalLimit(opts, req); total.count() > 0)
    c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  const long keepAlive = std::max<long>(1, static_cast<long>(t.connectLimit.count() / 1000));
  c.easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  c.easy_setopt(h, CURLOPT_TCP_KEEPIDLE, keepAlive);
  c.easy_setopt(h, CURLOPT_TCP_KEEPINTVL, keepAlive);
  if (opts.Limits.Connect.count() > 0)
    c.easy_setopt(h, CURLOPT_MAXAGE_CONN, keepAlive);
  c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  c.easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  c.easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  c.easy_setopt(h, CURLOPT_HEADERDATA, &t);
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &t);

  // Method and body.
  const bool withBody = !req.Body.empty() || req.Method == "POST" || req.Method == "PUT" ||
                        req.Method == "PATCH";
  if (withBody) {
    c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body.size()));
    c.easy_setopt(h, CURLOPT_POSTFIELDS, req.Body.data());
    if (req.Method != "POST") c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
  } else if (req.Method == "HEAD") {
    c.easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (req.Method != "GET") {
    c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
  }

  // Headers exactly as given: the library's own defaults are removed.
  curl_slist*& headers = ex.headers;
  auto add = [&](const std::string& line) { headers = c.slist_append(headers, line.c_str()); };
  for (const auto& [key, values] : req.Headers) {
    for (const auto& v : values) add(v.empty() ? key + ";" : key + ": " + v);
  }
  if (!req.Has("Accept-Encoding")) add("Accept-Encoding: gzip");
  if (!req.Has("Accept")) add("Accept:");
  if (!req.Has("Content-Type")) add("Content-Type:");
  if (!req.Has("Expect")) add("Expect:");
  c.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
}

// The outcome of a finished exchange (rc: the transfer's result). A 3xx
// answer with a Location gives the resolved address of the next hop in
// *redirect.
Result<Response> Finish(const internal::CurlAPI& c, CURL* h, const TransportOptions& opts, const HTTPRequest& req,
                        HopState& ex, CURLcode rc, std::string* redirect) {
  const std::string shownURL = internal::RedactedURL(req.URL);
  Transfer& t = ex.t;
  Response& resp = ex.resp;
  const char* errbuf = ex.errbuf;
  // A refused or failed answer is dropped piece by piece, never joined.
  if (rc == CURLE_OK) {
    JoinBlocks(t);
  } else {
    std::vector<std::string>().swap(t.blocks);
    std::string().swap(resp.Body);
  }
  c.slist_free_all(ex.headers);
  ex.headers = nullptr;
  c.easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));

  std::string encodingError;
  if (t.streaming) {
    // The reader has the body; it learns how the body ended.
    if (rc == CURLE_WRITE_ERROR && !t.streamError.empty()) {
      encodingError = t.streamError;
      rc = CURLE_BAD_CONTENT_ENCODING;
    } else if (rc == CURLE_OK && t.inflater) {
      if (auto st = t.inflater->Finish(); !st) {
        encodingError = st.error().message;
        rc = CURLE_BAD_CONTENT_ENCODING;
      }
    }
    t.reader->End(rc == CURLE_OK);
    resp.BodyTaken = true;
  } else if (rc == CURLE_OK && !Inflate(t, encodingError)) {
    rc = CURLE_BAD_CONTENT_ENCODING;
  }
  if (rc == CURLE_OK) {
    long code = 0;
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    resp.StatusCode = static_cast<int>(code);
    if (resp.Status.empty()) resp.Status = std::to_string(code);
    resp.Received = Clock::now();
    if (code >= 300 && code <= 399 && redirect != nullptr) {
      char* next = nullptr;
      if (c.easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) *redirect = next;
    }
    return std::move(resp);
  }

  const std::string detail = !encodingError.empty() ? encodingError
                             : errbuf[0] != '\0'      ? std::string(errbuf)
                                                      : c.easy_strerror(rc);
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.aborted == Abort::kHeader) {
    return Fail(sdk::i18n::English("No response header from {{.URL}} within {{.Duration}}",
                             {{"URL", shownURL}, {"Duration", DurationText(t.headerLimit)}}),
                std::string(kTimeoutErrorKind));
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.aborted == Abort::kBody) {
    return Fail(sdk::i18n::English("The answer from {{.URL}} stalled for more than {{.Duration}}",
                             {{"URL", shownURL}, {"Duration", DurationText(t.bodyLimit)}}),
                std::string(kTimeoutErrorKind));
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.aborted == Abort::kSlow) {
    return Fail(sdk::i18n::English("Less than 1 KB moved to or from {{.URL}} within {{.Duration}}",
                             {{"URL", shownURL}, {"Duration", DurationText(t.slowWindow)}}),
                std::string(kTimeoutErrorKind));
  }
  if ((rc == CURLE_WRITE_ERROR || rc == CURLE_BAD_CONTENT_ENCODING) && t.tooLarge) {
    return Fail(sdk::i18n::English("The answer from {{.URL}} is larger than {{.Limit}} bytes",
                             {{"URL", shownURL}, {"Limit", std::to_string(t.maxBody)}}),
                std::string(kTransportErrorKind));
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - t.start);
    const milliseconds total = TotalLimit(opts, req);
    if (total.count() > 0 && (elapsed + milliseconds(50) >= total || total <= t.connectLimit)) {
      return Fail(sdk::i18n::English("Request to {{.URL}} did not complete within {{.Duration}}",
                               {{"URL", shownURL}, {"Duration", DurationText(total)}}),
                  std::string(kTimeoutErrorKind));
    }
    return Fail(sdk::i18n::English("Could not connect to {{.URL}} within {{.Duration}}",
                             {{"URL", shownURL}, {"Duration", DurationText(t.connectLimit)}}),
                std::string(kTimeoutErrorKind));
  }
  if (IsTLSFailure(rc)) {
    if (rc == CURLE_PEER_FAILED_VERIFICATION) {
      return Fail(sdk::i18n::English("The certificate of {{.URL}} is not trusted: {{.Error}}",
                               {{"URL", shownURL}, {"Error", detail}}),
                  std::string(kTLSErrorKind));
    }
    return Fail(sdk::i18n::English("Secure connection to {{.URL}} failed: {{.Error}}",
                             {{"URL", shownURL}, {"Error", detail}}),
                std::string(kTLSErrorKind));
  }
  // The library's text names the proxy's address as if it were the
  // service's ("Failed to connect to 127.0.0.1 port 3128").
  const std::string proxy = rc == CURLE_COULDNT_RESOLVE_PROXY ? ProxyFor(req.URL)
                            : rc == CURLE_COULDNT_CONNECT     ? SurelyProxiedBy(req.URL)
                                                              : std::string();
  if (!proxy.empty()) {
    return Fail(sdk::i18n::T("The proxy {{.Proxy}} for {{.URL}} cannot be reached: {{.Error}}",
                             {{"Proxy", internal::RedactedURL(proxy)}, {"URL", shownURL}, {"Error", detail}}),
                std::string(kTransportErrorKind));
  }
  return Fail(sdk::i18n::English("{{.Method}} {{.URL}} failed: {{.Error}}",
                           {{"Method", req.Method}, {"URL", shownURL}, {"Error", detail}}),
              std::string(kTransportErrorKind));
}

constexpr int kMaxRedirects = 10;

// Scheme, host (lower case) and port (the scheme's default when absent) of
// a URL; empty parts when it cannot be parsed.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

Origin OriginOf(const internal::CurlAPI& c, const std::string& url) {
  Origin o;
  CURLU* u = c.url();
  if (u == nullptr) return o;
  auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
    char* value = nullptr;
    if (c.url_get(u, which, &value, flags) != CURLUE_OK || value == nullptr) return false;
    out = AsciiLower(value);
    c.free(value);
    return true;
  };
  if (c.url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      !part(CURLUPART_SCHEME, 0, o.scheme) || !part(CURLUPART_HOST, 0, o.host) ||
      !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, o.port)) {
    o = Origin{};
  }
  c.url_cleanup(u);
  return o;
}

// The URL without "user:password@".
std::string WithoutUserInfo(const internal::CurlAPI& c, const std::string& url) {
  std::string out;
  CURLU* u = c.url();
  if (u == nullptr) return out;
  char* value = nullptr;
  if (c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      c.url_set(u, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
      c.url_set(u, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
      c.url_get(u, CURLUPART_URL, &value, 0) == CURLUE_OK && value != nullptr) {
    out = value;
    c.free(value);
  }
  c.url_cleanup(u);
  return out;
}

// Headers that carry a credential or say whose request it is: they go only
// to the origin the request was made for.
bool CarriesCredentials(std::string_view key) {
  const std::string k = AsciiLower(key);
  if (k == "authorization" || k == "proxy-authorization" || k == "cookie" || k.starts_with("x-auth")) {
    return true;
  }
  for (std::string_view word : {"token", "secret", "password", "passcode", "apikey", "api-key", "session"}) {
    if (k.find(word) != std::string::npos) return true;
  }
  return false;
}

// A header line is never split or extended by what a name or value holds:
// names are tokens, values hold no control character but the tab.
Status CheckHeaders(const HTTPRequest& req) {
  auto refuse = [&](std::string_view name) {
    return Fail(sdk::i18n::English("The request to {{.URL}} was not sent: the header {{.Name}} holds a control character",
                             {{"URL", internal::RedactedURL(req.URL)}, {"Name", std::string(name)}}),
                std::string(kTransportErrorKind));
  };
  for (const auto& [key, values] : req.Headers) {
    const bool nameOK = !key.empty() && std::all_of(key.begin(), key.end(), [](char ch) {
      const auto u = static_cast<unsigned char>(ch);
      return u > 0x20 && u < 0x7f && std::string_view("\"(),/:;<=>?@[\\]{}").find(ch) == std::string_view::npos;
    });
    if (!nameOK) {
      std::string shown;
      for (unsigned char u : key) shown += u >= 0x20 && u < 0x7f ? std::string(1, static_cast<char>(u))
                                                                 : fmt::format("\\x{:02x}", u);
      return refuse(shown);
    }
    for (const std::string& v : values) {
      for (unsigned char u : v) {
        if ((u < 0x20 && u != '\t') || u == 0x7f) return refuse(key);
      }
    }
  }
  for (unsigned char u : req.URL) {
    if (u < 0x20 || u == 0x7f) {
      return Fail(sdk::i18n::English("The request was not sent: its address holds a control character"),
                  std::string(kTransportErrorKind));
    }
  }
  return {};
}

// One request on its way through redirects. Credential headers go to the
// origin the request was made for only; once a hop leaves it, they are left
// out for the rest of the chain. HTTPS never leads to plain HTTP, and a
// request that may only go to its own origin is not sent anywhere else.
struct PendingRequest {
  std::size_t index = 0;  // in the batch
  Redirects policy = Redirects::kFollow;
  HTTPRequest req;  // the current hop
  Origin home;
  int hop = 0;
  std::unique_ptr<HopState> ex;
};

// After a finished hop: the final result, or nothing when the request goes on
// to the next hop (its request changed in place).
std::optional<Result<Response>> AfterHop(const internal::CurlAPI& c, PendingRequest& f, Result<Response> resp,
                                         std::string next) {
  if (!resp || next.empty()) return resp;
  const int code = resp->StatusCode;
  if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308) return resp;

  HTTPRequest& req = f.req;
  const std::string from = internal::RedactedURL(req.URL);
  const std::string to = internal::RedactedURL(next);
  if (f.hop + 1 > kMaxRedirects) {
    return Fail(sdk::i18n::English("Stopped after {{.Count}} redirects at {{.URL}}",
                             {{"Count", std::to_string(kMaxRedirects)}, {"URL", from}}),
                std::string(kTransportErrorKind));
  }
  const Origin here = OriginOf(c, req.URL);
  const Origin there = OriginOf(c, next);
  auto refuse = [&](const char* reason) -> Result<Response> {
    return Fail(sdk::i18n::English("Refused to follow the redirect from {{.From}} to {{.To}}: {{.Reason}}",
                             {{"From", from}, {"To", to}, {"Reason", sdk::i18n::English(reason)}}),
                std::string(kTransportErrorKind));
  };
  if (there.scheme != "http" && there.scheme != "https") return refuse("the address is not HTTP or HTTPS");
  if (here.scheme == "https" && there.scheme == "http") return refuse("it leaves HTTPS for plain HTTP");
  if (!(there == f.home)) {
    if (f.policy == Redirects::kSameOriginOnly) {
      return refuse("this request is sent only to the server it was made for");
    }
    std::erase_if(req.Headers, [](const auto& entry) { return CarriesCredentials(entry.first); });
    next = WithoutUserInfo(c, next);
    if (next.empty()) return refuse("the address is not HTTP or HTTPS");
  }
  // As browsers do: 301, 302 and 303 repeat the request as a GET without
  // its body (a HEAD stays a HEAD); 307 and 308 repeat it as it was.
  if ((code == 301 || code == 302 || code == 303) && req.Method != "GET" && req.Method != "HEAD") {
    req.Method = "GET";
    req.Body.clear();
    req.Headers.erase("Content-Type");
    req.Headers.erase("Content-Length");
  }
  req.URL = std::move(next);
  ++f.hop;
  return std::nullopt;
}

}  // namespace

// The connections of a client live in one transfer group: a request sent
// alone and the requests of a batch reuse the same connections. The easy
// handles are kept for later requests too.
struct HTTPClient::Impl {
  const internal::CurlAPI* api = nullptr;
  CURLM* multi = nullptr;
  std::vector<CURL*> idle;  // handles not in a transfer
  std::size_t made = 0;
  ~Impl() {
    for (CURL* h : idle) api->easy_cleanup(h);
    if (multi != nullptr) api->multi_cleanup(multi);
  }
  CURL* Take() {
    if (!idle.empty()) {
      CURL* h = idle.back();
      idle.pop_back();
      return h;
    }
    CURL* h = api->easy_init();
    if (h != nullptr) ++made;
    return h;
  }
  void Give(CURL* h) { idle.push_back(h); }
};

namespace {

// Makes and runs the requests of a batch, at most `concurrency` transfers at
// once: a request is made when a place is free for it, and its outcome is
// handed over as soon as it is there, so that no more answers are held than
// are in flight.
void RunBatch(HTTPClient::Impl& impl, const TransportOptions& opts, const HTTPClient::Batch& batch,
         std::size_t concurrency) {
  const internal::CurlAPI& c = *impl.api;
  std::map<CURL*, std::unique_ptr<PendingRequest>> active;
  std::size_t nextIndex = 0;
  std::deque<std::size_t> again;  // requests to be made and sent once more

  auto finish = [&](std::size_t i, Result<Response> outcome) {
    if (batch.done(i, std::move(outcome))) again.push_back(i);
  };
  auto fail = [&](std::size_t i, std::string text) {
    finish(i, Fail(std::move(text), std::string(kTransportErrorKind)));
  };
  // Sends the request's current hop on the handle; on failure the handle is
  // given back and the request has its outcome.
  auto start = [&](std::unique_ptr<PendingRequest> f, CURL* h) {
    f->ex = std::make_unique<HopState>();
    Prepare(c, h, opts, f->req, *f->ex);
    const CURLMcode mc = c.multi_add_handle(impl.multi, h);
    if (mc != CURLM_OK) {
      c.slist_free_all(f->ex->headers);
      impl.Give(h);
      fail(f->index, sdk::i18n::English("Could not start an HTTP request to {{.URL}}: {{.Error}}",
                                        {{"URL", internal::RedactedURL(f->req.URL)}, {"Error", c.multi_strerror(mc)}}));
      return;
    }
    active[h] = std::move(f);
  };
  // Makes the next request that is due and sends it; false when none is.
  auto launch = [&]() -> bool {
    std::size_t i = 0;
    if (!again.empty()) {
      i = again.front();
      again.pop_front();
    } else if (nextIndex < batch.count) {
      i = nextIndex++;
    } else {
      return false;
    }
    std::optional<HTTPRequest> req = batch.make(i);
    if (!req) return true;
    if (auto ok = CheckHeaders(*req); !ok) {
      finish(i, std::unexpected(ok.error()));
      return true;
    }
    auto f = std::make_unique<PendingRequest>();
    f->index = i;
    f->policy = req->Redirect;
    f->home = OriginOf(c, req->URL);
    f->req = std::move(*req);
    CURL* h = impl.Take();
    if (h == nullptr) {
      fail(i, sdk::i18n::English("Could not start an HTTP request to {{.URL}}",
                                 {{"URL", internal::RedactedURL(f->req.URL)}}));
      return true;
    }
    start(std::move(f), h);
    return true;
  };

  for (;;) {
    while (active.size() < concurrency && launch()) {
    }
    if (active.empty()) {
      // A request made once more after the last one finished.
      if (!again.empty()) continue;
      break;
    }

    int running = 0;
    CURLMcode mc = c.multi_perform(impl.multi, &running);
    int queued = 0;
    bool finished = false;
    while (CURLMsg* msg = c.multi_info_read(impl.multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      finished = true;
      CURL* h = msg->easy_handle;
      const CURLcode rc = msg->data.result;
      auto it = active.find(h);
      if (it == active.end()) continue;
      std::unique_ptr<PendingRequest> f = std::move(it->second);
      active.erase(it);
      c.multi_remove_handle(impl.multi, h);
      std::string next;
      auto resp = Finish(c, h, opts, f->req, *f->ex, rc, &next);
      f->ex.reset();
      if (auto done = AfterHop(c, *f, std::move(resp), std::move(next))) {
        impl.Give(h);
        const std::size_t i = f->index;
        f.reset();
        finish(i, std::move(*done));
      } else {
        start(std::move(f), h);
      }
    }
    if (mc != CURLM_OK) {
      // The group cannot go on: every transfer still in it fails.
      auto stopped = std::move(active);
      active.clear();
      for (auto& [h, f] : stopped) {
        c.multi_remove_handle(impl.multi, h);
        c.slist_free_all(f->ex->headers);
        f->ex.reset();
        impl.Give(h);
        fail(f->index, sdk::i18n::English("{{.Method}} {{.URL}} failed: {{.Error}}",
                                          {{"Method", f->req.Method},
                                           {"URL", internal::RedactedURL(f->req.URL)},
                                           {"Error", c.multi_strerror(mc)}}));
      }
      continue;
    }
    // A finished transfer frees its place for the next request at once.
    if (finished) continue;
    // Each transfer's own limits are checked by its progress callback, which
    // runs at least once a second.
    c.multi_poll(impl.multi, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace

HTTPClient::HTTPClient(TransportOptions opts) : opts_(opts) {}
HTTPClient::~HTTPClient() = default;

TransportOptions HTTPClient::Options() const {
  std::lock_guard lock(mu_);
  return opts_;
}

void HTTPClient::SetOptions(const TransportOptions& opts) {
  std::lock_guard lock(mu_);
  opts_ = opts;
}

Result<Response> HTTPClient::Send(const HTTPRequest& req) {
  auto all = SendAll(std::vector<HTTPRequest>{req}, 1);
  return std::move(all.front());
}

std::vector<Result<Response>> HTTPClient::SendAll(const std::vector<HTTPRequest>& reqs, std::size_t concurrency) {
  std::vector<std::optional<Result<Response>>> outcomes(reqs.size());
  Batch batch;
  batch.count = reqs.size();
  batch.make = [&](std::size_t i) -> std::optional<HTTPRequest> { return reqs[i]; };
  batch.done = [&](std::size_t i, Result<Response> outcome) {
    outcomes[i] = std::move(outcome);
    return false;
  };
  SendEach(batch, concurrency);
  std::vector<Result<Response>> out;
  out.reserve(outcomes.size());
  for (auto& o : outcomes) out.push_back(std::move(*o));
  return out;
}

void HTTPClient::SendEach(const Batch& batch, std::size_t concurrency) {
  std::lock_guard lock(mu_);
  // A request sent through this client while one of its batches is being
  // made (a token refresh, say) gets connections of its own: the transfer
  // group belongs to the batch until it ends.
  std::unique_ptr<Impl> own;
  std::unique_ptr<Impl>& impl = batchRunning_ ? own : impl_;
  // Without a transfer group no request goes out: each fails as it is made.
  auto failAll = [&](const std::function<Error(const HTTPRequest&)>& why) {
    for (std::size_t i = 0; i < batch.count; ++i) {
      if (auto req = batch.make(i)) batch.done(i, std::unexpected(why(*req)));
    }
  };
  if (!impl) {
    auto api = internal::Curl();
    if (!api) return failAll([&](const HTTPRequest&) { return api.error(); });
    auto made = std::make_unique<Impl>();
    made->api = *api;
    made->multi = made->api->multi_init();
    if (made->multi == nullptr) {
      return failAll([](const HTTPRequest& req) {
        return Error{sdk::i18n::English("Could not start an HTTP request to {{.URL}}",
                                        {{"URL", internal::RedactedURL(req.URL)}}),
                     std::string(kTransportErrorKind)};
      });
    }
    const long perHost = static_cast<long>(kMaxConnectionsPerHost);
    made->api->multi_setopt(made->multi, CURLMOPT_MAX_HOST_CONNECTIONS, perHost);
    // Idle connections kept for later requests: the most a batch opens to a
    // host, and a few more for other hosts.
    made->api->multi_setopt(made->multi, CURLMOPT_MAXCONNECTS, 2 * perHost);
    // One request at a time on an HTTP/1 connection; several on one HTTP/2
    // connection.
    made->api->multi_setopt(made->multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    impl = std::move(made);
  }
  // The options as they are now: a request made during the batch may change
  // them for later sends.
  const TransportOptions opts = opts_;
  const bool outer = !batchRunning_;
  batchRunning_ = true;
  RunBatch(*impl, opts, batch, std::clamp<std::size_t>(concurrency, 1, kMaxConnectionsPerHost));
  if (outer) batchRunning_ = false;
}

std::shared_ptr<HTTPClient> NewTransport(std::chrono::milliseconds timeout) {
  TransportOptions opts;
  opts.Limits.Connect = timeout;
  opts.Limits.ResponseHeader = timeout;
  opts.Limits.BodyIdle = timeout;
  opts.Limits.Total = std::chrono::milliseconds{0};
  return std::make_shared<HTTPClient>(opts);
}

std::shared_ptr<HTTPClient> DefaultHTTPClient() {
  static const auto client = std::make_shared<HTTPClient>();
  return client;
}

}  // namespace sdk::rest
