#include "sdk/auth/uaa.h"

#include "sdk/auth/internal.h"

namespace sdk::auth::uaa {

using internal::Member;

Config DefaultConfig(std::string uaaEndpoint) { return Config{std::move(uaaEndpoint), "cf", ""}; }

void from_json(const nlohmann::json& j, Token& t) {
  internal::RequireObject(j, "token");
  Member(j, "access_token", t.AccessToken);
  Member(j, "refresh_token", t.RefreshToken);
  Member(j, "token_type", t.TokenType);
  Member(j, "expires_in", t.Expiry);
  Member(j, "scope", t.Scope);
}

void from_json(const nlohmann::json& j, APIError& e) {
  internal::RequireObject(j, "error document");
  Member(j, "error", e.ErrorCode);
  Member(j, "error_description", e.Description);
}

Error MapError(const Error& restError) {
  const auto* resp = sdk::rest::AsErrorResponse(restError);
  if (resp == nullptr) return restError;
  APIError doc;
  try {
    nlohmann::json::parse(resp->Message).get_to(doc);
  } catch (const nlohmann::json::exception&) {
    return restError;
  }
  if (doc.ErrorCode.empty()) return restError;
  if (doc.ErrorCode == "invalid-token") return NewInvalidTokenError(doc.Description);
  if (doc.ErrorCode == "invalid_grant") return NewInvalidGrantTypeError(doc.Description);
  return NewServerError(resp->StatusCode, doc.ErrorCode, doc.Description);
}

Client::Client(Config config, std::shared_ptr<sdk::rest::Client> client)
    : config_(std::move(config)), client_(client ? std::move(client) : sdk::rest::NewDefaultClient()) {}

std::unique_ptr<Interface> NewClient(Config config, std::shared_ptr<sdk::rest::Client> client) {
  return std::make_unique<Client>(std::move(config), std::move(client));
}

Result<Token> Client::GetToken(const TokenRequest& req) {
  FormValues form;
  req.SetValue(form);
  if (req.ResponseTypes().empty()) SetFormValue(form, "response_type", "uaa");

  sdk::rest::Request r = sdk::rest::PostRequest(config_.UAAEndpoint + "/oauth/token");
  r.Redirect(sdk::rest::Redirects::kSameOriginOnly);
  r.Set("Authorization", internal::BasicAuth(config_.ClientID, config_.ClientSecret));
  r.Field("scope", "");
  for (const auto& [key, values] : form) {
    for (const auto& v : values) r.Field(key, v);
  }
  Token token;
  auto resp = client_->Do(r, sdk::rest::Target::Record(&token));
  if (!resp) return std::unexpected(MapError(resp.error()));
  if (auto ok = internal::CheckTokenAnswer(token.AccessToken, token.TokenType, token.RefreshToken); !ok) {
    return std::unexpected(ok.error());
  }
  return token;
}

Result<Token> Client::ConnectToIAM(const std::string& iamToken) {
  TokenRequest req("iam_token");
  req.SetTokenParam("iam_token", iamToken);
  return GetToken(req);
}

Status Client::DisconnectIAM(const std::string& authorization) {
  sdk::rest::Request r = sdk::rest::PostRequest(config_.UAAEndpoint + "/oauth/token/disconnect");
  r.Redirect(sdk::rest::Redirects::kSameOriginOnly);
  r.Set("Authorization", authorization);
  auto resp = client_->Do(r);
  if (!resp) return std::unexpected(MapError(resp.error()));
  return {};
}

TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                 const std::vector<TokenRequest::Option>& opts) {
  TokenRequest r("refresh_token");
  r.SetTokenParam("refresh_token", refreshToken);
  for (const auto& o : opts) r.WithOption(o);
  return r;
}

}  // namespace sdk::auth::uaa
