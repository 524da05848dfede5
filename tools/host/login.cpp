// zoltcloud login: trades an API key for IAM tokens and records the session
// in the host configuration.
#include <iostream>
#include <string>

#include <re2/re2.h>

#include "sdk/auth/iam.h"
#include "sdk/auth/token_request.h"
#include "sdk/config/token_info.h"
#include "sdk/env/env.h"
#include "sdk/models/models.h"
#include "sdk/rest/client.h"
#include "tools/host/host.h"

namespace host {

namespace {

// Checks the command line, trades the API key for tokens at the endpoint, reads the account out of
// the access token and then writes the session to the host configuration. Each failure before that
// last step is thrown and ends the command, so an earlier session stays as it was. ValidEndpoint
// is also used for the address of the plug-in repository and for its download addresses.
constexpr const char* kAPIKeyGrant = "urn:zolt:params:oauth:grant-type:apikey";

}  // namespace

bool ValidEndpoint(const std::string& url) {
  static const RE2 kURL(R"(https?://[A-Za-z0-9.\-\[\]:]+(/[A-Za-z0-9._~\-/]*)?)");
  return RE2::FullMatch(url, kURL);
}

int Login(const Args& args) {
  std::string endpoint, apiKey, cloud = "local";
  for (size_t i = 0; i < args.size();) {
    // "--api" does not swallow "--apikey=K", because TakeOption wants the exact name or the name
    // followed by "=".
    if (TakeOption(args, i, "--api", "-a", "login", endpoint)) continue;
    if (TakeOption(args, i, "--apikey", "", "login", apiKey)) continue;
    if (TakeOption(args, i, "--cloud", "", "login", cloud)) continue;
    if (args[i] == "-sso" || args[i] == "--sso") {
      throw CommandError{"Single sign-on (" + args[i] +
                         ") is not supported by the development host. Log in with an API key: "
                         "zoltcloud login -a ENDPOINT --apikey KEY"};
    }
    throw UsageError{"unexpected argument '" + args[i] + "'", "login"};
  }
  if (endpoint.empty()) throw UsageError{"an API endpoint is required (-a ENDPOINT)", "login"};
  while (endpoint.size() > 1 && endpoint.back() == '/') endpoint.pop_back();
  if (!ValidEndpoint(endpoint)) {
    throw UsageError{"'" + endpoint + "' is not an http:// or https:// URL", "login"};
  }
  // The option wins over the environment; an empty `--apikey=` counts as left out.
  if (apiKey.empty()) apiKey = sdk::env::API_KEY.Get();
  if (apiKey.empty()) throw UsageError{"an API key is required (--apikey KEY or ZOLTCLOUD_API_KEY)", "login"};
  if (cloud.empty()) throw UsageError{"the cloud name must not be empty", "login"};

  std::cout << "API endpoint: " << endpoint << "\nAuthenticating...\n";
  auto client = sdk::auth::iam::NewClient(sdk::auth::iam::DefaultConfig(endpoint), sdk::rest::NewDefaultClient());
  auto request = sdk::auth::NewTokenRequest(kAPIKeyGrant);
  request.SetTokenParam("apikey", apiKey);
  auto token = client->GetToken(request);
  if (!token) throw CommandError{"Unable to authenticate: " + token.error().message};
  if (token->AccessToken.empty()) throw CommandError{"Unable to authenticate: the token service sent no access token"};

  auto info = sdk::config::NewIAMTokenInfo(token->AccessToken);
  if (info.Accounts.AccountID.empty()) {
    throw CommandError{"Unable to authenticate: the access token names no account"};
  }
  // The type is stored in front of the token, as in "Bearer abc", and "Bearer" fills in when the
  // service names none.
  std::string type = token->TokenType.empty() ? "Bearer" : token->TokenType;

  auto config = OpenConfig();
  config->SetAPIEndpoint(endpoint);
  config->SetIAMEndpoint(endpoint);
  config->SetCloudName(cloud);
  config->SetAccount(sdk::models::Account{info.Accounts.AccountID, "", ""});
  // A group targeted earlier may not exist in the account just signed in to, so the choice starts
  // empty again.
  config->SetResourceGroup(sdk::models::ResourceGroup{});
  config->SetIAMToken(type + " " + token->AccessToken);
  config->SetIAMRefreshToken(token->RefreshToken);

  std::cout << "OK\n\n"
            << "API endpoint:   " << endpoint << "\n"
            << "User:           " << (info.UserEmail.empty() ? info.Subject : info.UserEmail) << "\n"
            << "Account:        " << info.Accounts.AccountID << "\n"
            << "Resource group: No resource group targeted, use 'zoltcloud target -g RESOURCE_GROUP'\n";
  return kExitOK;
}

}  // namespace host
