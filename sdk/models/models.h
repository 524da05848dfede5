// Small records of the host CLI's configuration.
#pragma once

#include <cstdint>
#include <string>

namespace sdk::models {

struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;
};

// A group built without values has empty texts and Default false, so the flag has to be set
// explicitly.
struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;
};

struct Region {
  std::string MCCPID;
  std::string Name;
};

struct PluginRepo {
  std::string Name;
  std::string URL;
};

struct QuotaFields {
  std::string GUID;
  std::string Name;
  // Both memory limits are 64-bit while the counts below are int; mind the narrowing when copying
  // between them.
  int64_t MemoryLimit = 0;
  int64_t InstanceMemoryLimit = 0;
  int RoutesLimit = 0;
  int ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  int AppInstanceLimit = 0;
};

struct OrganizationFields {
  std::string GUID;
  std::string Name;
  // Held by value, so copying an organization copies its quota too.
  QuotaFields QuotaDefinition;
};

struct SpaceFields {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;
};

}  // namespace sdk::models
