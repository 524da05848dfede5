// The request builder: URL with added query parameters, body encoding
// (multipart, URL-encoded form, raw or JSON) and the request dump.
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"
#include "sdk/rest/url.h"

namespace sdk::rest {

namespace {

// Backslashes doubled, double quotes preceded by a backslash.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // One pass handles both characters, so a backslash added here is never escaped again: a"b\c
  // becomes a\"b\\c.
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Fifteen draws each give four hex digits from their low 16 bits, making 60 characters, within the
// 70 that multipart allows for a boundary. Hex digits also need no quoting in the Content-Type
// header.
std::string RandomBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string b;
  b.reserve(60);
  for (int i = 0; i < 15; ++i) {
    unsigned v = rd();
    for (int k = 0; k < 4; ++k) {
      b.push_back(kHex[v & 15]);
      v >>= 4;
    }
  }
  return b;
}

void CloseIfFile(const std::shared_ptr<std::istream>& s) {
  // The cast yields null for a null pointer or another kind of stream, and those are left as they
  // are.
  if (auto* f = dynamic_cast<std::ifstream*>(s.get())) f->close();
}

// Reads from the current position, not from the start, and keeps whitespace and newlines because
// it works on the stream buffer. The stream is left exhausted.
Result<std::string> ReadAll(std::istream& in) {
  std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Fail(sdk::i18n::English("could not read the request body"));
  return out;
}

}  // namespace

// --- HTTPRequest -----------------------------------------------------------

std::string HTTPRequest::Get(std::string_view key) const {
  // Yields the first value only. A missing header and one with an empty value look the same here;
  // Has tells them apart.
  auto it = Headers.find(CanonicalHeaderKey(key));
  return it == Headers.end() || it->second.empty() ? std::string{} : it->second.front();
}

bool HTTPRequest::Has(std::string_view key) const {
  return Headers.contains(CanonicalHeaderKey(key));
}

std::string DumpRequest(const HTTPRequest& req) {
  std::string_view url = req.URL;
  if (std::size_t hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
  std::string host;
  std::string target = "/";
  if (std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = url.substr(scheme + 3);
    // A query may follow the host with no slash between. When neither is found, substr takes the
    // whole rest as the host and the target stays "/".
    std::size_t slash = rest.find_first_of("/?");
    host = std::string(rest.substr(0, slash));
    // Drops user information, which does not belong in a Host header.
    if (std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (slash != std::string_view::npos) {
      target = std::string(rest.substr(slash));
      if (target.front() == '?') target.insert(target.begin(), '/');
    }
  } else if (!url.empty()) {
    target = std::string(url);
  }
  std::string out = fmt::format("{} {} HTTP/1.1\r\n", req.Method, target);
  // A Host header set by the caller takes precedence, which avoids printing two.
  if (!host.empty() && !req.Has("Host")) out += fmt::format("Host: {}\r\n", host);
  for (const auto& [key, values] : req.Headers) {
    for (const auto& v : values) out += fmt::format("{}: {}\r\n", key, v);
  }
  out += "\r\n";
  return out;
}

// --- Request ----------------------------------------------------------------

Request::Request(std::string rawURL) : rawUrl_(std::move(rawURL)) {}

Request NewRequest(std::string rawURL) { return Request(std::move(rawURL)); }
// Method returns a reference to the temporary, so the result is copied out before the temporary is
// destroyed.
Request GetRequest(std::string rawURL) { return Request(std::move(rawURL)).Method("GET"); }
Request PostRequest(std::string rawURL) { return Request(std::move(rawURL)).Method("POST"); }

Request& Request::Method(std::string m) {
  method_ = std::move(m);
  return *this;
}

Request& Request::Add(std::string_view key, std::string value) {
  // Keys are stored in canonical form, which the lookups in HTTPRequest::Get and Has depend on.
  // Add keeps earlier values, while Set replaces them.
  header_[CanonicalHeaderKey(key)].push_back(std::move(value));
  return *this;
}

Request& Request::Set(std::string_view key, std::string value) {
  header_[CanonicalHeaderKey(key)] = {std::move(value)};
  return *this;
}

Request& Request::Query(std::string key, std::string value) {
  queryParams_[std::move(key)].push_back(std::move(value));
  return *this;
}

Request& Request::Field(std::string key, std::string value) {
  formParams_[std::move(key)].push_back(std::move(value));
  return *this;
}

Request& Request::File(std::string field, std::string name, std::shared_ptr<std::istream> content,
                       std::string type) {
  sdk::rest::File f{std::move(name), std::move(content), std::move(type)};
  // A linear search keeps fields in the order they were first added, with later files for the same
  // field grouped under it.
  for (auto& [k, list] : files_) {
    if (k == field) {
      list.push_back(std::move(f));
      return *this;
    }
  }
  files_.emplace_back(std::move(field), std::vector<sdk::rest::File>{std::move(f)});
  return *this;
}

Request& Request::Redirect(Redirects policy) {
  redirect_ = policy;
  return *this;
}

Request& Request::Timeout(std::chrono::milliseconds limit) {
  timeout_ = limit;
  return *this;
}

Request& Request::Body(BodyValue value) {
  body_ = std::move(value);
  return *this;
}

Result<HTTPRequest> Request::Build() const {
  HTTPRequest out;
  out.Method = method_;
  out.Headers = header_;
  out.Redirect = redirect_;
  out.Timeout = timeout_;

  // URL
  if (!rawUrl_.empty() && !queryParams_.empty()) {
    auto url = internal::AddQuery(rawUrl_, queryParams_);
    if (!url) return std::unexpected(url.error());
    out.URL = std::move(*url);
  } else {
    out.URL = rawUrl_;
  }

  // Body
  if (!files_.empty()) {
    const std::string boundary = RandomBoundary();
    std::string body;
    bool first = true;
    auto openPart = [&] {
      body += first ? "--" : "\r\n--";
      body += boundary;
      body += "\r\n";
      first = false;
    };
    Status failure;
    for (const auto& [field, list] : files_) {
      for (const auto& f : list) {
        if (!failure) break;
        openPart();
        body += fmt::format("Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n",
                            EscapeQuotes(field), EscapeQuotes(f.Name));
        body += fmt::format("Content-Type: {}\r\n\r\n",
                            f.Type.empty() ? std::string("application/octet-stream") : f.Type);
        if (f.Content) {
          auto data = ReadAll(*f.Content);
          if (!data) {
            failure = std::unexpected(data.error());
            break;
          }
          body += *data;
        }
      }
    }
    // Contents are closed whether the build succeeded or not.
    for (const auto& [field, list] : files_) {
      for (const auto& f : list) CloseIfFile(f.Content);
    }
    if (!failure) return std::unexpected(failure.error());
    for (const auto& [key, values] : formParams_) {
      for (const auto& v : values) {
        openPart();
        body += fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n\r\n", EscapeQuotes(key));
        body += v;
      }
    }
    body += first ? "--" : "\r\n--";
    body += boundary;
    body += "--\r\n";
    out.Headers["Content-Type"] = {"multipart/form-data; boundary=" + boundary};
    out.Body = std::move(body);
  } else if (!formParams_.empty()) {
    out.Headers["Content-Type"] = {"application/x-www-form-urlencoded"};
    out.Body = EncodeValues(formParams_);
  } else if (const auto* bytes = std::get_if<Bytes>(&body_)) {
    out.Body.assign(bytes->begin(), bytes->end());
  } else if (const auto* text = std::get_if<std::string>(&body_)) {
    out.Body = *text;
  } else if (const auto* stream = std::get_if<std::shared_ptr<std::istream>>(&body_)) {
    if (*stream) {
      auto data = ReadAll(**stream);
      if (!data) return std::unexpected(data.error());
      out.Body = std::move(*data);
    }
  } else if (const auto* json = std::get_if<nlohmann::json>(&body_)) {
    try {
      out.Body = json->dump();
    } catch (const nlohmann::json::exception& e) {
      return Fail(sdk::i18n::English("Invalid JSON request: {{.Error}}", {{"Error", e.what()}}));
    }
  }
  return out;
}

}  // namespace sdk::rest
