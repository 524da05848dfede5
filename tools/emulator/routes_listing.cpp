// The plug-in repository's listing of published plug-in versions, read by the
// plug-in's update check without credentials.
#include "tools/emulator/server.h"

namespace emu {

void InstallListingRoutes(Server& s, httplib::Server& http) {
  http.Get("/hv/list/kantile", [&s](const httplib::Request&, httplib::Response& res) {
    JSON list = JSON::array();
    int day = 0;
    for (const auto& version : s.Opts().pluginVersions) {
      list.push_back({{"version", version}, {"updated", kt::models::Time::FromUnix(1700000000 + 86400 * day++).Format()}});
    }
    SendJSON(res, 200, list);
  });
}

}  // namespace emu
