// The check for a newer release of the plug-in in the host CLI's plug-in
// repository, made before every command line at most once every six hours.
//
// The listing address of the production channel is
// https://<ORBISEL_PLUGIN_LISTING_HOST>/hv/list/kantile (a deployment setting);
// the staging channel inserts the label "stage1" after the first label of the
// host. For development, the environment variable ORBISEL_PLUGIN_LISTING_URL
// replaces the listing address of both channels (for example the emulator's
// https://localhost:PORT/hv/list/kantile).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "sdk/common/error.h"
#include "sdk/plugin/plugin.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace kt {

// A cached answer younger than this is used without a request.
inline constexpr int64_t kUpdateCacheSeconds = 21600;
// The whole listing request must end within this time.
inline constexpr std::chrono::milliseconds kUpdateCheckTimeout{3000};
// Development override of the listing address.
inline constexpr const char* kListingURLVariable = "ORBISEL_PLUGIN_LISTING_URL";

// "1.2.3" -> 1.2.3; a piece that is not a decimal integer counts as 0; any
// other number of pieces than three: "could not parse version string".
sdk::Result<sdk::plugin::VersionType> getVersion(const std::string& text);

// The listing address of a channel.
std::string PluginListingURL(bool staging);

// The published versions in the listing answer (a JSON array of objects with
// "version" and "updated"); an answer of another shape is an error.
sdk::Result<std::vector<std::string>> ReadListing(const std::string& body);

// What the latest-version lookup needs from outside.
struct UpdateSources {
  std::chrono::system_clock::time_point now;
  // The listing answer's body for an address (a successful answer only).
  std::function<sdk::Result<std::string>(const std::string& url)> fetch;
};

// The latest published version for the channel: the cached one while fresh,
// else the listing's last element (stored in the cache); 0.0.0 when nothing
// is known.
sdk::plugin::VersionType LatestPluginVersion(sdk::plugin::PluginConfig& config, bool staging,
                                             const UpdateSources& sources);

// The same with the local clock and the process-wide HTTP client.
sdk::plugin::VersionType getLatestPluginVersion(sdk::plugin::PluginContext& context, bool staging);

// The notice when the latest published version is newer than this one,
// between empty lines; nothing otherwise. No failure reaches the user.
void CheckPluginVersion(sdk::plugin::PluginContext& context, sdk::terminal::UI& ui);

}  // namespace kt
