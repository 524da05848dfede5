// HTTP/JSON client: a chainable request builder and a client that sends the
// built request, decodes a successful JSON answer into a caller's target and
// turns an unsuccessful answer into an error value.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/common/error.h"

namespace sdk::rest {

// Header map: canonical key -> values in insertion order.
using Header = std::map<std::string, std::vector<std::string>>;
// Query parameters or form fields: key -> values in insertion order.
using Values = std::map<std::string, std::vector<std::string>>;

// "x-auth-resource-group" -> "X-Auth-Resource-Group". Keys holding a blank
// or a byte that is not a token character are returned unchanged.
std::string CanonicalHeaderKey(std::string_view key);

// Query escaping: letters, digits and "-_.~" stay, a blank becomes "+", every
// other byte "%XX" (upper-case hex).
std::string QueryEscape(std::string_view s);
// Inverse of QueryEscape; an invalid "%" escape is an error.
Result<std::string> QueryUnescape(std::string_view s);
// "k=v&k=v2&l=w": keys in ascending byte order, values of a key in order.
std::string EncodeValues(const Values& values);

// One uploaded file of a multipart form.
struct File {
  std::string Name;                       // file name announced in the part
  std::shared_ptr<std::istream> Content;  // read once when the body is built
  std::string Type;                       // empty: application/octet-stream
};

// Body kinds a request can carry.
using Bytes = std::vector<std::uint8_t>;
using BodyValue = std::variant<std::monostate,                 // no body
                               Bytes,                          // sent as is
                               std::string,                    // sent as is
                               std::shared_ptr<std::istream>,  // sent as is
                               nlohmann::json>;                // compact JSON

// Where a request may be redirected. Credential and identity headers go
// only to the origin (scheme, host, port) the request was made for, and
// HTTPS never leads to plain HTTP, whatever the policy.
enum class Redirects {
  kFollow,          // to any origin, without credentials once it leaves
  kSameOriginOnly,  // a redirect to another origin is refused
};

// The request as it goes on the wire.
// Takes the body of an answer while it arrives, in place of the response
// holding it: the bytes as they are after the content encoding is undone.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Whether to take the body of the final answer of this status.
  virtual bool Wants(int status) = 0;
  // The next piece of the body (never empty).
  virtual void Take(std::string_view piece) = 0;
  // The body has ended: whole, or cut short (a transport error, a refusal).
  virtual void End(bool whole) = 0;
};

struct HTTPRequest {
  std::string Method;
  std::string URL;
  Header Headers;
  std::string Body;
  Redirects Redirect = Redirects::kFollow;
  // The time the whole exchange may take, each hop of a redirect alike, in
  // place of the transport's overall limit; zero: the transport's.
  std::chrono::milliseconds Timeout{0};
  // Where the body of the answer goes as it arrives (none: into the response).
  std::shared_ptr<BodyReader> Reader{};

  // First value of a header, "" when absent.
  std::string Get(std::string_view key) const;
  bool Has(std::string_view key) const;
};

// Request line and headers, one per line, CRLF-terminated, without the body:
// "GET /path?q HTTP/1.1\r\nHost: example.com\r\nAccept: ...\r\n\r\n".
std::string DumpRequest(const HTTPRequest& req);

// Chainable description of a request. Copyable; may be built more than once
// (a stream body can be consumed only once).
class Request {
 public:
  explicit Request(std::string rawURL);

  Request& Method(std::string m);
  Request& Add(std::string_view key, std::string value);
  Request& Set(std::string_view key, std::string value);
  Request& Query(std::string key, std::string value);
  Request& Field(std::string key, std::string value);
  Request& File(std::string field, std::string name, std::shared_ptr<std::istream> content,
                std::string type = {});
  Request& Body(BodyValue value);
  Request& Redirect(Redirects policy);
  // The time the whole exchange may take (see HTTPRequest::Timeout).
  Request& Timeout(std::chrono::milliseconds limit);
  Request& Body(std::string text) { return Body(BodyValue(std::move(text))); }
  Request& Body(const char* text) { return Body(BodyValue(std::string(text))); }
  Request& Body(Bytes bytes) { return Body(BodyValue(std::move(bytes))); }
  Request& Body(std::shared_ptr<std::istream> s) { return Body(BodyValue(std::move(s))); }
  Request& Body(nlohmann::json j) { return Body(BodyValue(std::move(j))); }
  // Any other record with a to_json overload is sent as compact JSON; a
  // pointer to any input stream is sent as is.
  template <class T>
  Request& Body(const T& record) {
    if constexpr (std::is_convertible_v<const T&, std::shared_ptr<std::istream>>) {
      return Body(BodyValue(std::shared_ptr<std::istream>(record)));
    } else {
      return Body(BodyValue(nlohmann::json(record)));
    }
  }

  const std::string& GetMethod() const { return method_; }
  const std::string& RawURL() const { return rawUrl_; }
  const Header& GetHeader() const { return header_; }

  // Method, URL (with added query parameters), headers and encoded body.
  Result<HTTPRequest> Build() const;

 private:
  std::string method_ = "GET";
  std::string rawUrl_;
  Header header_;
  Values queryParams_;
  Values formParams_;
  std::vector<std::pair<std::string, std::vector<sdk::rest::File>>> files_;
  BodyValue body_;
  Redirects redirect_ = Redirects::kFollow;
  std::chrono::milliseconds timeout_{0};
};

Request NewRequest(std::string rawURL);
Request GetRequest(std::string rawURL);
Request PostRequest(std::string rawURL);

// Where a JSON answer goes. A default-constructed Target means "none".
class Target {
 public:
  Target() = default;
  // Decodes into a JSON value.
  static Target JSON(nlohmann::json* out);
  // Copies the raw body into a stream (result targets only).
  static Target Stream(std::ostream* out);
  // Hands the parsed value to a decoder; its error fails the decoding.
  static Target Decoder(std::function<Status(const nlohmann::json&)> fn);
  // Decodes into a record with a from_json overload.
  template <class T>
  static Target Record(T* out) {
    return Decoder([out](const nlohmann::json& j) -> Status {
      try {
        j.get_to(*out);
      } catch (const nlohmann::json::exception& e) {
        return Fail(e.what());
      }
      return {};
    });
  }

  bool Present() const { return stream_ != nullptr || static_cast<bool>(decode_); }
  std::ostream* StreamOut() const { return stream_; }
  Status Decode(const nlohmann::json& j) const { return decode_(j); }

 private:
  std::ostream* stream_ = nullptr;
  std::function<Status(const nlohmann::json&)> decode_;
};

// The answer. The body is always read into memory (for trace dumps), also
// when the caller gave no result target.
struct Response {
  int StatusCode = 0;
  std::string Status;  // "200 OK"
  std::string Proto;   // "HTTP/1.1"
  Header Headers;      // canonical keys
  std::string RawHeader;  // status line and header lines as received
  std::string Body;
  // The body went to the request's reader instead of Body.
  bool BodyTaken = false;
  std::chrono::steady_clock::time_point Received{};  // when the answer was complete

  std::string Get(std::string_view key) const;
};

// Status line and headers, without the body.
std::string DumpResponse(const Response& resp);

// A body from a server as it may be shown or traced: at most `maxChars`
// characters, every control character but the line feed (C0, DEL, C1) and
// every byte that is not UTF-8 written as a visible escape ("\x1b",
// "\u009b"), and a note when the body was cut.
std::string ShownBody(std::string_view body, std::size_t maxChars = 2000);
// The same on one line, for an error message: each line break (CR LF, CR or
// LF) is one blank, and breaks at the end are left out. The cut falls at the
// same place of the body as ShownBody's.
std::string ShownBodyOnOneLine(std::string_view body, std::size_t maxChars = 2000);

// An answer with a status outside 200..299 whose body was not decoded into an
// error target. Carried in Error::detail of an error of kind kErrorResponseKind.
struct ErrorResponse {
  int StatusCode = 0;
  std::string Message;  // the raw answer body, byte for byte
  // "Error response from server. Status code: %v; message: %v", with the
  // message as ShownBodyOnOneLine gives it.
  std::string Text() const;
};
inline constexpr std::string_view kErrorResponseKind = "rest.ErrorResponse";
Error MakeErrorResponse(int status, std::string body);
// The ErrorResponse of an error, or nullptr for any other error.
const ErrorResponse* AsErrorResponse(const Error& e);

// The "empty response body" error, translated when asked for; compare with
// IsEmptyResponseBody.
inline constexpr std::string_view kEmptyResponseBodyKind = "rest.EmptyResponseBody";
Error ErrEmptyResponseBody();
bool IsEmptyResponseBody(const Error& e);

// Kinds of transport failures (in Error::kind).
inline constexpr std::string_view kTransportErrorKind = "rest.Transport";
inline constexpr std::string_view kTimeoutErrorKind = "rest.Timeout";
inline constexpr std::string_view kTLSErrorKind = "rest.TLS";

// Time limits of a transport. Zero for a phase means "no limit of its own";
// connecting is still bounded by the library's built-in limit.
struct Timeouts {
  std::chrono::milliseconds Connect{30000};         // TCP connect + TLS handshake
  std::chrono::milliseconds ResponseHeader{30000};  // request sent -> header received
  std::chrono::milliseconds BodyIdle{30000};        // no body byte for this long
  std::chrono::milliseconds Total{0};               // whole exchange
};

struct TransportOptions {
  Timeouts Limits;
  std::size_t MaxBodyBytes = std::size_t{256} << 20;  // larger answers fail
};

// The most requests a batch has in flight at once, and so the most
// connections a client opens to one host.
inline constexpr std::size_t kMaxConnectionsPerHost = 8;

// The platform HTTP client: one connection pool, reused by every request sent
// through it. Proxies come from HTTP_PROXY/HTTPS_PROXY/NO_PROXY (either
// case), the trust store from the system or SSL_CERT_FILE/SSL_CERT_DIR.
// Certificates are always verified. Not for concurrent use by two threads at
// once (calls are serialised).
class HTTPClient {
 public:
  explicit HTTPClient(TransportOptions opts = {});
  ~HTTPClient();
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  Result<Response> Send(const HTTPRequest& req);
  // Sends the requests at the same time on the calling thread, at most
  // `concurrency` (1..kMaxConnectionsPerHost) at once, each as Send would;
  // the results are in the order of the requests.
  std::vector<Result<Response>> SendAll(const std::vector<HTTPRequest>& reqs,
                                        std::size_t concurrency = kMaxConnectionsPerHost);

  // A batch whose requests are made one at a time, each when a place is free
  // for it: `make` gives request i just before it is sent (none: it is not
  // sent, and its outcome is the caller's), and `done` takes its outcome as
  // soon as it is there, in the order the answers complete; `done` answering
  // true makes and sends request i once more. So no more answers are held
  // than are in flight.
  struct Batch {
    std::size_t count = 0;
    std::function<std::optional<HTTPRequest>(std::size_t)> make;
    std::function<bool(std::size_t, Result<Response>)> done;
  };
  // Runs the batch on the calling thread, at most `concurrency`
  // (1..kMaxConnectionsPerHost) requests in flight at once.
  void SendEach(const Batch& batch, std::size_t concurrency = kMaxConnectionsPerHost);

  TransportOptions Options() const;
  void SetOptions(const TransportOptions& opts);

  struct Impl;  // the transfer group and its handles

 private:
  // Recursive: a request made while a batch is made may use this client too.
  mutable std::recursive_mutex mu_;
  TransportOptions opts_;
  std::unique_ptr<Impl> impl_;
  bool batchRunning_ = false;  // a batch is running on impl_
};

// A transport whose every phase limit is `timeout` (0 leaves that phase to the
// library's own limits).
std::shared_ptr<HTTPClient> NewTransport(std::chrono::milliseconds timeout);

// The process-wide default HTTP client.
std::shared_ptr<HTTPClient> DefaultHTTPClient();

// Sends requests, adds default headers, decodes answers.
class Client {
 public:
  // nullptr: the process-wide default HTTP client.
  explicit Client(std::shared_ptr<HTTPClient> http = nullptr);

  std::shared_ptr<HTTPClient> HTTP;
  Header DefaultHeader;

  // Build plus default headers plus Accept/Content-Type defaults.
  Result<HTTPRequest> MakeRequest(const Request& r) const;

  // Sends r. Status 200..299: the body goes to `result` when given ("empty
  // response body" when there is none). Other statuses: a non-empty body that
  // parses as one JSON document into `errorTarget` gives the response and no
  // error; otherwise an ErrorResponse error with the status and raw body.
  Result<Response> Do(const Request& r, const Target& result = {},
                      const Target& errorTarget = {}) const;
};

std::shared_ptr<Client> NewClient();
// A client over the process-wide default HTTP client with no default headers.
std::shared_ptr<Client> NewDefaultClient();

}  // namespace sdk::rest
