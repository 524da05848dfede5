#include "sdk/rest/url.h"

#include "sdk/i18n/i18n.h"

namespace sdk::rest::internal {

namespace {

Status CheckParsable(std::string_view rawURL) {
  auto fail = [&](std::string_view reason) {
    return Fail(sdk::i18n::English("parse \"{{.URL}}\": {{.Reason}}",
                             {{"URL", std::string(rawURL)}, {"Reason", std::string(reason)}}));
  };
  for (unsigned char c : rawURL) {
    if (c < 0x20 || c == 0x7f) return fail(sdk::i18n::English("invalid control character in URL"));
  }
  if (!rawURL.empty() && rawURL.front() == ':') return fail(sdk::i18n::English("missing protocol scheme"));
  return {};
}

}  // namespace

Values ParseQuery(std::string_view query) {
  Values out;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string_view k = pair.substr(0, eq);
    // A pair without '=' counts as a key with an empty value, so "flag" and "flag=" parse alike.
    std::string_view v = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    auto key = QueryUnescape(k);
    auto value = QueryUnescape(v);
    if (!key || !value) continue;
    out[*key].push_back(*value);
  }
  return out;
}

Result<std::string> AddQuery(std::string_view rawURL, const Values& added) {
  if (auto ok = CheckParsable(rawURL); !ok) return std::unexpected(ok.error());
  std::string_view rest = rawURL;
  std::string fragment;
  // The fragment is cut off before the query is looked for, so a '?' behind the '#' is not taken
  // for the start of a query.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = std::string(rest.substr(hash));
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  std::string_view base = rest;
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    base = rest.substr(0, q);
    query = rest.substr(q + 1);
  }
  Values all = ParseQuery(query);
  for (const auto& [k, list] : added) {
    auto& dst = all[k];
    // Added values go behind those the URL already has for the key; nothing is replaced.
    dst.insert(dst.end(), list.begin(), list.end());
  }
  std::string out(base);
  std::string encoded = EncodeValues(all);
  if (!encoded.empty()) {
    out.push_back('?');
    out += encoded;
  }
  out += fragment;
  return out;
}

std::string RedactedURL(std::string_view rawURL) {
  std::string_view s = rawURL;
  if (std::size_t cut = s.find_first_of("?#"); cut != std::string_view::npos) s = s.substr(0, cut);
  std::string out(s);
  // Drop "user:password@" from the authority.
  if (std::size_t scheme = out.find("://"); scheme != std::string::npos) {
    std::size_t start = scheme + 3;
    std::size_t end = out.find('/', start);
    std::size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
  }
  return out;
}

}  // namespace sdk::rest::internal
