#include "sdk/auth/iam.h"

#include "deploy_settings.h"
#include "sdk/auth/internal.h"

namespace sdk::auth::iam {

using internal::Member;

Config DefaultConfig(std::string iamEndpoint) {
  Config c;
  // This must come before the next line, which moves iamEndpoint away.
  c.TokenEndpoint = iamEndpoint + "/identity/token";
  c.IAMEndpoint = std::move(iamEndpoint);
  c.ClientID = "hv";
  c.ClientSecret = deploy::kIAMClientSecret;
  c.UAAClientID = "cf";
  c.UAAClientSecret = "";
  return c;
}

void from_json(const nlohmann::json& j, Token& t) {
  internal::RequireObject(j, "token");
  Member(j, "access_token", t.AccessToken);
  Member(j, "refresh_token", t.RefreshToken);
  Member(j, "token_type", t.TokenType);
  Member(j, "scope", t.Scope);
  Member(j, "expiration", t.Expiry);
  Member(j, "uaa_token", t.UAAToken);
  Member(j, "uaa_refresh_token", t.UAARefreshToken);
  Member(j, "ims_user_id", t.IMSUserID);
  Member(j, "ims_token", t.IMSToken);
}

void from_json(const nlohmann::json& j, Endpoint& e) {
  internal::RequireObject(j, "endpoint");
  Member(j, "authorization_endpoint", e.AuthURL);
  Member(j, "token_endpoint", e.TokenURL);
  Member(j, "passcode_endpoint", e.PasscodeURL);
}

void from_json(const nlohmann::json& j, APIError& e) {
  internal::RequireObject(j, "error document");
  Member(j, "errorCode", e.ErrorCode);
  Member(j, "errorMessage", e.ErrorMessage);
  Member(j, "errorDetails", e.ErrorDetails);
  // The nested object is optional: when it is absent or null, both requirement texts keep their
  // initial values.
  if (auto it = j.find("requirements"); it != j.end() && !it->is_null()) {
    internal::RequireObject(*it, "requirements");
    Member(*it, "code", e.Requirements.ErrorCode);
    Member(*it, "error", e.Requirements.ErrorMessage);
  }
}

// Details win over the general message, which is used only when there are none.
std::string APIError::Message() const { return ErrorDetails.empty() ? ErrorMessage : ErrorDetails; }

// Translates in steps and hands back the original error whenever one of them fails, so nothing is
// lost when the answer has no usable error document. For example, status 400 with an unlisted code
// "X", message "bad" and no details becomes a server error with 400, "X" and "bad".
Error MapError(const Error& restError) {
  const auto* resp = sdk::rest::AsErrorResponse(restError);
  if (resp == nullptr) return restError;
  APIError doc;
  try {
    nlohmann::json::parse(resp->Message).get_to(doc);
  } catch (const nlohmann::json::exception&) {
    // A body that is not JSON, such as a proxy's HTML page, or that has fields of the wrong type
    // ends up here.
    return restError;
  }
  if (doc.ErrorCode.empty()) return restError;
  if (doc.ErrorCode == "HVNIM0400E") {
    // For this code the texts come from the nested requirements, not from the top-level code and
    // message.
    return NewExternalAuthenticationError(doc.Requirements.ErrorCode, doc.Requirements.ErrorMessage);
  }
  if (doc.ErrorCode == "HVNIM0407E") return NewInvalidTokenError(doc.Message());
  return NewServerError(resp->StatusCode, doc.ErrorCode, doc.Message());
}

// A null client is replaced by the default one, so client_ can be used without a check elsewhere.
Client::Client(Config config, std::shared_ptr<sdk::rest::Client> client)
    : config_(std::move(config)), client_(client ? std::move(client) : sdk::rest::NewDefaultClient()) {}

std::unique_ptr<Interface> NewClient(Config config, std::shared_ptr<sdk::rest::Client> client) {
  return std::make_unique<Client>(std::move(config), std::move(client));
}

sdk::rest::Request Client::tokenRequest(const std::string& url, const TokenRequest& req) const {
  FormValues form;
  req.SetValue(form);
  bool uaa = false;
  // One "uaa" among the response types is enough to add the UAA client's credentials to the form;
  // the IAM client's own go into the basic authorization in either case.
  for (const auto& t : req.ResponseTypes()) uaa = uaa || t == "uaa";
  if (uaa) {
    SetFormValue(form, "uaa_client_id", config_.UAAClientID);
    SetFormValue(form, "uaa_client_secret", config_.UAAClientSecret);
  }
  // A request that names no response type asks for a "cloud_iam" token.
  if (req.ResponseTypes().empty()) SetFormValue(form, "response_type", "cloud_iam");
  return internal::FormPost(url, internal::BasicAuth(config_.ClientID, config_.ClientSecret), form);
}

Result<Token> Client::GetToken(const TokenRequest& req) {
  const std::string url = !config_.TokenEndpoint.empty() ? config_.TokenEndpoint
                                                         : config_.IAMEndpoint + "/identity/token";
  Token token;
  auto resp = client_->Do(tokenRequest(url, req), sdk::rest::Target::Record(&token));
  if (!resp) return std::unexpected(MapError(resp.error()));
  if (auto ok = internal::CheckTokenAnswer(token.AccessToken, token.TokenType, token.RefreshToken); !ok) {
    return std::unexpected(ok.error());
  }
  return token;
}

Result<std::string> Client::InitiateIMSPhoneFactor(const TokenRequest& req) {
  std::string authToken;
  // The decoder writes into authToken by reference, and JSON exceptions become a failed Status
  // here, so they do not escape through the REST client.
  auto target = sdk::rest::Target::Decoder([&](const nlohmann::json& j) -> Status {
    try {
      internal::RequireObject(j, "answer");
      Member(j, "authenticationToken", authToken);
    } catch (const nlohmann::json::exception& e) {
      return Fail(e.what());
    }
    return {};
  });
  // The address always comes from IAMEndpoint; a separately configured TokenEndpoint has no effect
  // on this call.
  auto resp = client_->Do(tokenRequest(config_.IAMEndpoint + "/identity/initiate_ims_2fa", req), target);
  if (!resp) return std::unexpected(MapError(resp.error()));
  return authToken;
}

Result<Endpoint> Client::GetEndpoint() {
  Endpoint e;
  auto resp = client_->Do(
      sdk::rest::GetRequest(config_.IAMEndpoint + "/identity/.well-known/openid-configuration"),
      sdk::rest::Target::Record(&e));
  if (!resp) return std::unexpected(MapError(resp.error()));
  return e;
}

TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                 const std::vector<TokenRequest::Option>& opts) {
  TokenRequest r("refresh_token");
  r.SetTokenParam("refresh_token", refreshToken);
  // Options run in the order given, after the refresh token is set, so each works on a request
  // that already holds it.
  for (const auto& o : opts) r.WithOption(o);
  return r;
}

}  // namespace sdk::auth::iam
