// Error values of the REST client.
#include <algorithm>

#include <fmt/format.h>
#include <utf8proc.h>

#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace sdk::rest {

namespace {

// Makes a body printable. The limit counts characters read, not written: an escape such as "\x1b"
// takes four places in the output but counts as one, as does each byte that is not UTF-8.
std::string Shown(std::string_view body, std::size_t maxChars, bool oneLine) {
  std::string out;
  out.reserve(std::min(body.size(), maxChars) + 16);
  std::size_t chars = 0;
  std::size_t at = 0;
  std::size_t breaks = 0;  // blanks at the end of `out` that stand for line breaks
  while (at < body.size() && chars < maxChars) {
    utf8proc_int32_t cp = 0;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(body.data() + at);
    const utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(body.size() - at), &cp);
    if (n <= 0) {
      // Not UTF-8: the byte is shown by its value, so that no terminal reads
      // it as the start of a control sequence.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(body[at]));
      at += 1;
    } else if (oneLine && (cp == '\n' || cp == '\r')) {
      // CR LF, CR and LF are each one break.
      if (cp == '\r' && at + 1 < body.size() && body[at + 1] == '\n' && chars + 1 < maxChars) {
        at += 1;
        ++chars;
      }
      out.push_back(' ');
      ++breaks;
      at += 1;
      ++chars;
      // Skips the reset of `breaks` below, so that a run of line breaks keeps adding up.
      continue;
    } else {
      if (cp == '\n') {
        out.push_back('\n');
      } else if (cp < 0x20 || cp == 0x7f) {
        // Applies to the tab as well, which is shown as "\x09".
        out += fmt::format("\\x{:02x}", cp);
      } else if (cp >= 0x80 && cp <= 0x9f) {
        out += fmt::format("\\u{:04x}", cp);
      } else {
        out.append(body.substr(at, static_cast<std::size_t>(n)));
      }
      at += static_cast<std::size_t>(n);
    }
    breaks = 0;
    ++chars;
  }
  // Drops only blanks made from line breaks: "a \n\n" on one line ends as "a " with its own space
  // kept.
  out.resize(out.size() - breaks);
  if (at < body.size()) {
    out += sdk::i18n::English(" [cut: the first {{.Count}} characters of {{.Bytes}} bytes are shown]",
                        {{"Count", std::to_string(chars)}, {"Bytes", std::to_string(body.size())}});
  }
  return out;
}

}  // namespace

std::string ShownBody(std::string_view body, std::size_t maxChars) { return Shown(body, maxChars, false); }

std::string ShownBodyOnOneLine(std::string_view body, std::size_t maxChars) { return Shown(body, maxChars, true); }

std::string ErrorResponse::Text() const {
  return sdk::i18n::English("Error response from server. Status code: {{.StatusCode}}; message: {{.Message}}",
                      {{"StatusCode", std::to_string(StatusCode)}, {"Message", ShownBodyOnOneLine(Message)}});
}

Error MakeErrorResponse(int status, std::string body) {
  // The body is moved in whole; only the text made from it is shortened and escaped, so callers
  // can still read the full answer through AsErrorResponse.
  auto detail = std::make_shared<ErrorResponse>(ErrorResponse{status, std::move(body)});
  Error e(detail->Text(), std::string(kErrorResponseKind), status);
  e.detail = std::move(detail);
  return e;
}

// The kind is what justifies the static_cast, so an error of this kind must carry an ErrorResponse
// as its detail, as MakeErrorResponse ensures. The result is owned by the error's detail and must
// not outlive it.
const ErrorResponse* AsErrorResponse(const Error& e) {
  if (!e.Is(std::string(kErrorResponseKind)) || !e.detail) return nullptr;
  return static_cast<const ErrorResponse*>(e.detail.get());
}

Error ErrEmptyResponseBody() {
  return Error(sdk::i18n::English("empty response body"), std::string(kEmptyResponseBodyKind));
}

bool IsEmptyResponseBody(const Error& e) { return e.Is(std::string(kEmptyResponseBodyKind)); }

}  // namespace sdk::rest
