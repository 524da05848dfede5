// Client of the IAM token service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/auth/errors.h"
#include "sdk/auth/token_request.h"
#include "sdk/auth/unix_time.h"
#include "sdk/common/error.h"
#include "sdk/rest/client.h"

namespace sdk::auth::iam {

struct Config {
  std::string IAMEndpoint;
  std::string TokenEndpoint;
  std::string ClientID;
  std::string ClientSecret;
  std::string UAAClientID;
  std::string UAAClientSecret;
};

// IAMEndpoint = base, TokenEndpoint = base + "/identity/token", client "hv"
// with the deployment's client secret, UAA client "cf" with an empty secret.
Config DefaultConfig(std::string iamEndpoint);

struct Token {
  std::string AccessToken;      // "access_token"
  std::string RefreshToken;     // "refresh_token"
  std::string TokenType;        // "token_type"
  std::string Scope;            // "scope"
  UnixTime Expiry;              // "expiration"
  std::string UAAToken;         // "uaa_token"
  std::string UAARefreshToken;  // "uaa_refresh_token"
  std::int64_t IMSUserID = 0;   // "ims_user_id"
  std::string IMSToken;         // "ims_token"
};
void from_json(const nlohmann::json& j, Token& t);

struct Endpoint {
  std::string AuthURL;      // "authorization_endpoint"
  std::string TokenURL;     // "token_endpoint"
  std::string PasscodeURL;  // "passcode_endpoint"
};
void from_json(const nlohmann::json& j, Endpoint& e);

struct Requirement {
  std::string ErrorCode;     // "code"
  std::string ErrorMessage;  // "error"
};
struct APIError {
  std::string ErrorCode;     // "errorCode"
  std::string ErrorMessage;  // "errorMessage"
  std::string ErrorDetails;  // "errorDetails"
  Requirement Requirements;  // "requirements"
  // ErrorDetails when not empty, else ErrorMessage.
  std::string Message() const;
};
void from_json(const nlohmann::json& j, APIError& e);

// Maps an error of the REST client: an ErrorResponse whose body is an IAM
// error document with a code becomes one of the error kinds; anything else is
// returned unchanged.
Error MapError(const Error& restError);

class Interface {
 public:
  virtual ~Interface() = default;
  virtual Result<Endpoint> GetEndpoint() = 0;
  virtual Result<Token> GetToken(const TokenRequest& req) = 0;
  virtual Result<std::string> InitiateIMSPhoneFactor(const TokenRequest& req) = 0;
};

class Client final : public Interface {
 public:
  Client(Config config, std::shared_ptr<sdk::rest::Client> client);

  Result<Endpoint> GetEndpoint() override;
  Result<Token> GetToken(const TokenRequest& req) override;
  Result<std::string> InitiateIMSPhoneFactor(const TokenRequest& req) override;

  const Config& GetConfig() const { return config_; }

 private:
  sdk::rest::Request tokenRequest(const std::string& url, const TokenRequest& req) const;

  Config config_;
  std::shared_ptr<sdk::rest::Client> client_;
};

std::unique_ptr<Interface> NewClient(Config config, std::shared_ptr<sdk::rest::Client> client);

// Grant type "refresh_token" with the parameter "refresh_token"; the options
// are applied in order.
TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                 const std::vector<TokenRequest::Option>& opts = {});

}  // namespace sdk::auth::iam
