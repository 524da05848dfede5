// Client of a Cloud Foundry UAA server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/auth/errors.h"
#include "sdk/auth/token_request.h"
#include "sdk/common/error.h"
#include "sdk/rest/client.h"

namespace sdk::auth::uaa {

struct Config {
  std::string UAAEndpoint;
  std::string ClientID;
  std::string ClientSecret;
};

// Client "cf" with an empty secret.
Config DefaultConfig(std::string uaaEndpoint);

struct Token {
  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token"
  std::string TokenType;     // "token_type"
  std::int64_t Expiry = 0;   // "expires_in" (not used)
  std::string Scope;         // "scope"
};
void from_json(const nlohmann::json& j, Token& t);

struct APIError {
  std::string ErrorCode;    // "error"
  std::string Description;  // "error_description"
};
void from_json(const nlohmann::json& j, APIError& e);

// Maps an error of the REST client like iam::MapError, for UAA documents.
Error MapError(const Error& restError);

class Interface {
 public:
  virtual ~Interface() = default;
  virtual Result<Token> ConnectToIAM(const std::string& iamToken) = 0;
  virtual Status DisconnectIAM(const std::string& authorization) = 0;
  virtual Result<Token> GetToken(const TokenRequest& req) = 0;
};

class Client final : public Interface {
 public:
  Client(Config config, std::shared_ptr<sdk::rest::Client> client);

  Result<Token> ConnectToIAM(const std::string& iamToken) override;
  Status DisconnectIAM(const std::string& authorization) override;
  Result<Token> GetToken(const TokenRequest& req) override;

  const Config& GetConfig() const { return config_; }

 private:
  Config config_;
  std::shared_ptr<sdk::rest::Client> client_;
};

std::unique_ptr<Interface> NewClient(Config config, std::shared_ptr<sdk::rest::Client> client);

// Grant type "refresh_token" with the parameter "refresh_token".
TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                 const std::vector<TokenRequest::Option>& opts = {});

}  // namespace sdk::auth::uaa
