// Token requests of the OAuth-style token services: a grant type, its
// parameters and the wanted response types, written into a form.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sdk/rest/client.h"

namespace sdk::auth {

using GrantType = std::string;
using ResponseType = std::string;
// Form values: key -> values (the last value of a key is the one that counts
// when a form is written with SetValue).
using FormValues = sdk::rest::Values;

class TokenRequest {
 public:
  using Option = std::function<void(TokenRequest&)>;

  explicit TokenRequest(GrantType grantType);

  const GrantType& GetGrantType() const { return grantType_; }
  const std::vector<ResponseType>& ResponseTypes() const { return responseTypes_; }
  const FormValues& Params() const { return params_; }

  TokenRequest& SetResponseType(std::vector<ResponseType> types);
  // Replaces the key's values by the one value.
  TokenRequest& SetTokenParam(const std::string& key, std::string value);
  // Applies the option at once.
  TokenRequest& WithOption(const Option& opt);

  // Writes the request into a form: "grant_type", "response_type" (the types
  // joined by ","), then every parameter.
  void SetValue(FormValues& form) const;

 private:
  GrantType grantType_;
  FormValues params_;
  std::vector<ResponseType> responseTypes_;
};

TokenRequest NewTokenRequest(GrantType grantType);

// SetValue for a request that may be absent: without one it throws
// sdk::FatalError("authentication: token request is nil").
void SetValue(const TokenRequest* req, FormValues& form);

// form[key] = {value}.
void SetFormValue(FormValues& form, const std::string& key, std::string value);

}  // namespace sdk::auth
