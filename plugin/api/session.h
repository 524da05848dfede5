// What the API layer knows of the host for one command action: where both
// services are, for whom the requests are made, the tokens and the means to
// renew them, and the time limit of the transport. Made once where the
// command's prologue runs (NewSession), or by hand in a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "sdk/common/error.h"

namespace sdk::plugin {
class PluginContext;
}

namespace kt::api {

struct Session {
  std::string KantileURL;     // catalog-management base URL; may be empty
  std::string PandexURL;      // global service catalog base URL; may be empty
  std::string AccountID;      // the current account's GUID
  std::string ResourceGroup;  // the targeted group's GUID; may be empty
  // The refresh token as it was when the session was made (a refresh does
  // not change what the requests carry).
  std::string RefreshToken;
  // The access token as the host stores it now, its type word in front
  // ("Bearer ..."); a refresh changes what it gives. This and RefreshTokens
  // are always set.
  std::function<std::string()> CurrentToken;
  // Renews the stored token pair; the new access token with its type word.
  std::function<sdk::Result<std::string>()> RefreshTokens;
  // The limit of each phase of a request (connect, TLS handshake, answer
  // header, a pause in the body); zero: none of its own.
  std::chrono::seconds Timeout{30};
  // The trace setting is on: requests ask the content delivery network in
  // front of the services for its debug headers.
  bool Tracing = false;
};

// The session of the host's state as it is now (base URLs, refresh token,
// account and resource group are read here, once); refreshes go
// through the host and its token service, with `timeoutSeconds` (bounded to
// 0..2^32) as their time limit too.
Session NewSession(sdk::plugin::PluginContext& host, int64_t timeoutSeconds);

}  // namespace kt::api
