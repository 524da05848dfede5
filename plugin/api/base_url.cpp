#include "plugin/api/base_url.h"

#include <re2/re2.h>

#include <optional>
#include <string_view>

#include "deploy_settings.h"
#include "sdk/env/env.h"
#include "sdk/terminal/width.h"

namespace kt::api {

namespace {

const RE2& HostPattern() {
  static const RE2 pattern("(^https?://)?[^\\.]+(\\..+)+");
  return pattern;
}

constexpr const char* kKantileLabels = "kt.pandex";
constexpr const char* kPandexLabels = "pandex";

// What the host rewrite makes of a text of printable ASCII characters, worked
// out without the pattern (compiling it takes a noticeable part of a short
// run): a line holds at most one match, which runs to the text's end ("."
// takes every character but a line feed). It starts at the first character
// that is not a dot, and exists when the first dot after that is not the last
// character; capture 2 runs from that dot to the end, and capture 1 is a
// leading "http://" or "https://" when the match starts the text and the
// character after it is not a dot (else the scheme is part of the replaced
// label). None when the text holds anything else.
std::optional<std::string> RewriteASCII(std::string_view text, std::string_view labels) {
  if (!sdk::terminal::IsPrintableASCII(text)) return std::nullopt;
  const std::size_t start = text.find_first_not_of('.');
  if (start == std::string_view::npos) return std::string(text);
  const std::size_t dot = text.find('.', start);
  if (dot == std::string_view::npos || dot + 1 >= text.size()) return std::string(text);
  std::string_view scheme;
  if (start == 0) {
    for (std::string_view s : {std::string_view("https://"), std::string_view("http://")}) {
      if (text.starts_with(s) && text[s.size()] != '.') scheme = s;
    }
  }
  std::string out;
  out.reserve(text.size() + labels.size());
  out.append(text.substr(0, start)).append(scheme).append(labels).append(text.substr(dot));
  return out;
}

}  // namespace

std::string endpointOfSubdomain(const std::string& apiEndpoint, const std::string& labels) {
  if (auto out = RewriteASCII(apiEndpoint, labels)) return *out;
  std::string out = apiEndpoint;
  // The labels hold no backslash, so they go into the rewrite as they are.
  RE2::GlobalReplace(&out, HostPattern(), "\\1" + labels + "\\2");
  return out;
}

std::string GetKantileAPIEndpoint(sdk::plugin::PluginContext& context) {
  if (std::string v = sdk::env::Getenv("KANTILE_ENDPOINT"); !v.empty()) return v;
  const std::string cloud = context.CloudName();
  if (cloud == "halvane") return deploy::kKantileProdURL;
  if (cloud == "staging") return deploy::kKantileTestURL;
  const std::string api = context.APIEndpoint();
  if (api.empty()) return {};
  return endpointOfSubdomain(api, kKantileLabels);
}

std::string GetPandexAPIEndpoint(sdk::plugin::PluginContext& context) {
  if (std::string v = sdk::env::Getenv("PANDEX_ENDPOINT"); !v.empty()) return v;
  if (std::string v = sdk::env::Getenv("RESOURCE_CATALOG_ENDPOINT"); !v.empty()) return v;
  const std::string cloud = context.CloudName();
  if (cloud == "halvane") return deploy::kPandexProdURL;
  if (cloud == "staging") return deploy::kPandexTestURL;
  const std::string api = context.APIEndpoint();
  if (api.empty()) return {};
  return endpointOfSubdomain(api, kPandexLabels);
}

}  // namespace kt::api
