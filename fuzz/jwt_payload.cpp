// Access tokens read without a key: the claims the configuration store shows
// and the time claims the request pipeline checks. The input is used as the
// token itself, and as the payload (and header) of a token built around it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/api/token_check.h"
#include "sdk/auth/internal.h"
#include "sdk/config/token_info.h"

namespace {

// base64url without padding, as tokens carry their parts.
std::string Base64URL(std::string_view bytes) {
  std::string s = sdk::auth::internal::Base64(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return s;
}

void ReadToken(const std::string& token) {
  (void)sdk::config::NewIAMTokenInfo(token);
  (void)sdk::config::NewUAATokenInfo(token);
  for (const char* scheme : {"Bearer ", "bearer "}) {
    if (auto claims = kt::api::parseJWTToken(scheme + token)) {
      (void)kt::api::tokenInvalidAt(*claims, 1700000000);
      (void)kt::api::tokenInvalidAt(*claims, 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  ReadToken(std::string(text));
  const std::string part = Base64URL(text);
  const std::string header = Base64URL(R"({"alg":"RS256","typ":"JWT"})");
  ReadToken(header + "." + part + ".c2ln");
  ReadToken(part + "." + part + "." + part);
  (void)sdk::config::restorePadding(std::string(text));
  return 0;
}
