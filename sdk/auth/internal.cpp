#include "sdk/auth/internal.h"

#include <algorithm>

#include "sdk/i18n/i18n.h"

namespace sdk::auth::internal {

std::string Base64(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (std::size_t rest = data.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BasicAuth(std::string_view id, std::string_view secret) {
  std::string creds(id);
  creds += ':';
  creds += secret;
  return "Basic " + Base64(creds);
}

void RequireObject(const nlohmann::json& j, std::string_view record) {
  if (j.is_object() || j.is_null()) return;
  throw nlohmann::json::type_error::create(
      302, "cannot decode " + std::string(j.type_name()) + " into " + std::string(record), &j);
}

Status CheckTokenAnswer(const std::string& accessToken, const std::string& tokenType,
                        const std::string& refreshToken) {
  auto plain = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  };
  auto refuse = [](const char* member) {
    return Fail(sdk::i18n::English("The answer of the token service was not used: {{.Member}} is missing or is not a "
                             "plain token",
                             {{"Member", member}}));
  };
  if (accessToken.empty() || !plain(accessToken)) return refuse("access_token");
  if (!plain(tokenType)) return refuse("token_type");
  if (!plain(refreshToken)) return refuse("refresh_token");
  return {};
}

sdk::rest::Request FormPost(const std::string& url, const std::string& authorization,
                            const FormValues& form) {
  sdk::rest::Request r = sdk::rest::PostRequest(url);
  // The form carries the grant (refresh token, API key, passcode): it is
  // never repeated to another server.
  r.Redirect(sdk::rest::Redirects::kSameOriginOnly);
  r.Set("Authorization", authorization);
  for (const auto& [key, values] : form) {
    for (const auto& v : values) r.Field(key, v);
  }
  return r;
}

}  // namespace sdk::auth::internal
