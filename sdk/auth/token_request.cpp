#include "sdk/auth/token_request.h"

#include "sdk/i18n/i18n.h"

namespace sdk::auth {

TokenRequest::TokenRequest(GrantType grantType) : grantType_(std::move(grantType)) {}

TokenRequest NewTokenRequest(GrantType grantType) { return TokenRequest(std::move(grantType)); }

TokenRequest& TokenRequest::SetResponseType(std::vector<ResponseType> types) {
  responseTypes_ = std::move(types);
  return *this;
}

TokenRequest& TokenRequest::SetTokenParam(const std::string& key, std::string value) {
  params_[key] = {std::move(value)};
  return *this;
}

TokenRequest& TokenRequest::WithOption(const Option& opt) {
  if (opt) opt(*this);
  return *this;
}

void SetFormValue(FormValues& form, const std::string& key, std::string value) {
  form[key] = {std::move(value)};
}

void TokenRequest::SetValue(FormValues& form) const {
  SetFormValue(form, "grant_type", grantType_);
  std::string joined;
  for (std::size_t i = 0; i < responseTypes_.size(); ++i) {
    if (i > 0) joined += ",";
    joined += responseTypes_[i];
  }
  SetFormValue(form, "response_type", joined);
  for (const auto& [key, values] : params_) {
    for (const auto& v : values) SetFormValue(form, key, v);
  }
}

void SetValue(const TokenRequest* req, FormValues& form) {
  if (req == nullptr) throw sdk::FatalError(sdk::i18n::T("authentication: token request is nil"));
  req->SetValue(form);
}

}  // namespace sdk::auth
