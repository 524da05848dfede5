// Client: default headers, the exchange and the decoding of the answer.
#include <cctype>
#include <sstream>

#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace sdk::rest {

namespace {

// True for an empty text as well. Only the four JSON blanks count, so a body holding just a form
// feed goes on to the parser and fails there.
bool OnlyWhitespace(std::string_view s) {
  for (unsigned char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// One JSON value from the start of the body; trailing data is ignored.
Status DecodeResult(const std::string& body, const Target& target) {
  // Checked before parsing so that callers get the distinct error that IsEmptyResponseBody
  // recognises, not a parser message.
  if (OnlyWhitespace(body)) return std::unexpected(ErrEmptyResponseBody());
  nlohmann::json j;
  try {
    // Stream extraction stops after one value: {"a":1} followed by other text still decodes, where
    // json::parse would refuse it.
    std::istringstream in(body);
    in >> j;
  } catch (const nlohmann::json::exception& e) {
    return Fail(e.what());
  }
  return target.Decode(j);
}

// The whole body must be one JSON document.
bool DecodeErrorBody(const std::string& body, const Target& target) {
  // With exceptions off, a body that is not JSON comes back as a discarded value; the false
  // returned for it makes Do report an ErrorResponse.
  nlohmann::json j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return false;
  if (target.StreamOut() != nullptr) {
    *target.StreamOut() << body;
    return true;
  }
  // The decoder's own error text is dropped here, and Do reports the status and raw body instead.
  return static_cast<bool>(target.Decode(j));
}

}  // namespace

// --- targets -------------------------------------------------------------------

Target Target::JSON(nlohmann::json* out) {
  return Decoder([out](const nlohmann::json& j) -> Status {
    *out = j;
    return {};
  });
}

// Leaves decode_ empty, so StreamOut must be checked before Decode is called: an empty
// std::function throws.
Target Target::Stream(std::ostream* out) {
  Target t;
  t.stream_ = out;
  return t;
}

Target Target::Decoder(std::function<Status(const nlohmann::json&)> fn) {
  Target t;
  t.decode_ = std::move(fn);
  return t;
}

// --- Response -----------------------------------------------------------------

std::string Response::Get(std::string_view key) const {
  auto it = Headers.find(CanonicalHeaderKey(key));
  return it == Headers.end() || it->second.empty() ? std::string{} : it->second.front();
}

std::string DumpResponse(const Response& resp) {
  if (!resp.RawHeader.empty()) {
    // Header names in canonical form whatever case the server used (HTTP/2
    // sends them in lower case), so the trace masks credential headers by
    // name; the status line and the values stay as received.
    std::string out;
    out.reserve(resp.RawHeader.size());
    std::string_view rest = resp.RawHeader;
    bool first = true;
    while (!rest.empty()) {
      const std::size_t eol = rest.find('\n');
      // The newline stays with its line, and a last line without one takes all that remains, so
      // the loop ends.
      std::string_view line = rest.substr(0, eol == std::string_view::npos ? rest.size() : eol + 1);
      rest.remove_prefix(line.size());
      const std::size_t colon = line.find(':');
      // The status line, which may hold a colon, and continuation lines, which start with a blank,
      // pass unchanged. Only the first colon splits: "set-cookie: a:b" becomes "Set-Cookie: a:b".
      if (!first && colon != std::string_view::npos && colon > 0 && line.front() != ' ' && line.front() != '\t') {
        out += CanonicalHeaderKey(line.substr(0, colon));
        out.append(line.substr(colon));
      } else {
        out.append(line);
      }
      first = false;
    }
    return out;
  }
  std::string out = resp.Proto + " " + resp.Status + "\r\n";
  for (const auto& [key, values] : resp.Headers) {
    for (const auto& v : values) out += key + ": " + v + "\r\n";
  }
  return out + "\r\n";
}

// --- Client ---------------------------------------------------------------------

Client::Client(std::shared_ptr<HTTPClient> http) : HTTP(std::move(http)) {}

Result<HTTPRequest> Client::MakeRequest(const Request& r) const {
  auto built = r.Build();
  if (!built) return built;
  for (const auto& [key, values] : DefaultHeader) {
    const std::string k = CanonicalHeaderKey(key);
    // A header set on the request replaces the default outright; their values are not merged.
    if (built->Headers.contains(k)) continue;
    auto& dst = built->Headers[k];
    dst.insert(dst.end(), values.begin(), values.end());
  }
  // Comes after the defaults, so that a client-wide Accept or Content-Type wins over JSON.
  if (!built->Has("Accept")) built->Headers["Accept"] = {"application/json"};
  if (!built->Has("Content-Type")) built->Headers["Content-Type"] = {"application/json"};
  return built;
}

Result<Response> Client::Do(const Request& r, const Target& result, const Target& errorTarget) const {
  auto req = MakeRequest(r);
  if (!req) return std::unexpected(req.error());
  std::shared_ptr<HTTPClient> http = HTTP ? HTTP : DefaultHTTPClient();
  auto resp = http->Send(*req);
  if (!resp) return resp;

  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    if (!resp->Body.empty() && errorTarget.Present() && DecodeErrorBody(resp->Body, errorTarget)) {
      return resp;  // the caller inspects the status
    }
    return std::unexpected(MakeErrorResponse(resp->StatusCode, resp->Body));
  }
  if (!result.Present()) return resp;
  // A stream target gets the raw bytes with no JSON check, and an empty body counts as success
  // here, unlike with a decoder.
  if (std::ostream* out = result.StreamOut()) {
    out->write(resp->Body.data(), static_cast<std::streamsize>(resp->Body.size()));
    if (!*out) return Fail(sdk::i18n::English("could not write the response body"));
    return resp;
  }
  if (auto ok = DecodeResult(resp->Body, result); !ok) return std::unexpected(ok.error());
  return resp;
}

// Holds no HTTP client, so each Do looks up the process-wide default; NewDefaultClient below
// fetches it once, at creation.
std::shared_ptr<Client> NewClient() { return std::make_shared<Client>(); }
std::shared_ptr<Client> NewDefaultClient() { return std::make_shared<Client>(DefaultHTTPClient()); }

}  // namespace sdk::rest
