// Signed access and refresh tokens (JWT, HMAC-SHA256 with a secret made at
// start), as the emulated IAM token service issues them and every service
// path checks them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "tools/emulator/util.h"

namespace emu {

// Who a token speaks for.
struct Identity {
  std::string account;  // account GUID ("account"/"bss")
  std::string email;
};

enum class TokenFailure { Malformed, BadSignature, Expired, WrongUse };

std::string_view Describe(TokenFailure f);

class TokenIssuer {
 public:
  // An empty secret makes a new random one.
  TokenIssuer(int64_t accessLifetime, int64_t refreshLifetime, std::string issuer, std::string secret = {});

  struct Pair {
    std::string access;
    std::string refresh;
    int64_t expiration = 0;  // of the access token
    int64_t lifetime = 0;    // of the access token, in seconds
  };
  Pair Issue(const Identity& who, std::string_view grantType) const;

  // Checks signature, algorithm, expiry and the token's use ("access" or
  // "refresh"); answers the claims.
  std::expected<JSON, TokenFailure> Verify(std::string_view token, std::string_view use) const;

  // A token signed like the real ones but with free claims (for tests and
  // tools that need odd tokens).
  std::string Sign(const JSON& claims) const;

  // The signing secret, kept in the state file so that tokens stay valid
  // across a restart.
  const std::string& Secret() const { return secret_; }

 private:
  std::string secret_;
  int64_t accessLifetime_;
  int64_t refreshLifetime_;
  std::string issuer_;
};

}  // namespace emu
