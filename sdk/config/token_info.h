// Claims read from the payload of an access token (no signature check).
#pragma once

#include <chrono>
#include <string>

namespace sdk::config {

struct AccountsInfo {
  std::string AccountID;     // "bss"
  std::string IMSAccountID;  // "ims"
  bool Valid = false;        // "valid"
};

struct IAMTokenInfo {
  std::string IAMID;        // "iam_id"
  std::string ID;           // "id"
  std::string RealmID;      // "realmid"
  std::string Identifier;   // "identifier"
  std::string Firstname;    // "given_name"
  std::string Lastname;     // "family_name"
  std::string Fullname;     // "name"
  std::string UserEmail;    // "email"
  AccountsInfo Accounts;    // "account"
  std::string Subject;      // "sub"
  std::string SubjectType;  // "sub_type"
  std::string Issuer;       // "iss"
  std::string GrantType;    // "grant_type"
  std::string Scope;        // "scope"
  std::chrono::sys_seconds Expiry{};  // "exp"
};

struct UAATokenInfo {
  std::string Username;  // "user_name"
  std::string Email;     // "email"
  std::string UserGUID;  // "user_id"
  std::chrono::sys_seconds Expiry{};  // "exp"
};

// Never fail: a token that does not decode gives the empty record.
IAMTokenInfo NewIAMTokenInfo(const std::string& token);
UAATokenInfo NewUAATokenInfo(const std::string& token);

// Appends the "=" padding that base64 without padding dropped.
std::string restorePadding(std::string seg);

}  // namespace sdk::config
