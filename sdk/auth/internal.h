// Internal helpers of the token clients.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sdk/auth/token_request.h"
#include "sdk/common/error.h"
#include "sdk/rest/client.h"

namespace sdk::auth::internal {

// Standard base64 with padding.
std::string Base64(std::string_view data);

// "Basic " + base64(id ":" secret).
std::string BasicAuth(std::string_view id, std::string_view secret);

// A missing or null member leaves `out` unchanged; a member of another type
// throws the JSON library's type error.
template <class T>
void Member(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

// Throws unless j is an object (or null, which decodes to the empty record).
void RequireObject(const nlohmann::json& j, std::string_view record);

// A token answer is used only when its access token is present and every
// token text in it is plain (visible ASCII: no blank, no control
// character), since each becomes part of a header line later. The token type
// and refresh token are checked when present.
Status CheckTokenAnswer(const std::string& accessToken, const std::string& tokenType,
                        const std::string& refreshToken);

// A POST of the form fields, in key order, with the Basic credentials.
sdk::rest::Request FormPost(const std::string& url, const std::string& authorization,
                            const FormValues& form);

}  // namespace sdk::auth::internal
