// Routes of the resource manager: the resource groups of the caller's account.
// Every account has the same two groups; the default one carries the ID that
// the seeded catalogs name as their resource group.
#include "tools/emulator/server.h"

namespace emu {

namespace {

struct Group {
  const char* id;
  const char* name;
  bool isDefault;
};

constexpr Group kGroups[] = {
    {"5a3c1e0f2b4d4f6a8c0e1f3a5b7c9d1e", "Default", true},
    {"9e8d7c6b5a4f4e3d2c1b0a9f8e7d6c5b", "dev-team", false},
};

}  // namespace

void InstallResourceRoutes(Server& s, httplib::Server& http) {
  http.Get("/v2/resource_groups", s.Guard([](const httplib::Request& req, httplib::Response& res,
                                             const std::string& account) {
    std::string asked = Param(req, "account_id");
    if (!asked.empty() && asked != account) {
      return SendError(res, ApiError{403, "forbidden", "The token does not belong to the account " + asked});
    }
    JSON list = JSON::array();
    for (const auto& g : kGroups) {
      list.push_back({{"id", g.id},
                      {"name", g.name},
                      {"state", "ACTIVE"},
                      {"default", g.isDefault},
                      {"account_id", account}});
    }
    SendJSON(res, 200, JSON{{"resources", list}});
  }));
}

}  // namespace emu
