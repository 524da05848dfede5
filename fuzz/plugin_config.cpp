// The plug-in's own configuration file and the update check over it: the
// input is the file (up to the first NUL byte) and the plug-in listing's
// answer (after it). The file lives in a temporary folder of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/entry/update_check.h"
#include "plugin/framework/cliutils.h"
#include "sdk/plugin/plugin_config.h"

namespace {

const std::string& ConfigPath() {
  static const std::string path = fuzz::PrivateFile("config.json");
  return path;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ReadKeys(sdk::plugin::PluginConfig& config) {
  for (const char* key : {"api-kt-endpoint", "latest-prod-version", "latest-prod-version-checked", "x"}) {
    (void)config.Exists(key);
    (void)config.Get(key);
    (void)config.GetBool(key);
    (void)config.GetFloat(key);
    (void)config.GetFloatSlice(key);
    (void)config.GetInt(key);
    (void)config.GetIntSlice(key);
    (void)config.GetString(key);
    (void)config.GetStringMap(key);
    (void)config.GetStringMapString(key);
    (void)config.GetStringSlice(key);
    (void)kt::cliutils::GetConfigWithDefault(key, "default", config);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const std::size_t nul = text.find('\0');
  const std::string_view file = text.substr(0, nul);
  const std::string listing(nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1));
  const std::string& path = ConfigPath();
  WriteFile(path, file);

  kt::UpdateSources sources;
  sources.now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  sources.fetch = [&](const std::string&) -> sdk::Result<std::string> { return listing; };
  try {
    auto config = sdk::plugin::loadPluginConfigFromPath(path);
    ReadKeys(*config);
    (void)kt::LatestPluginVersion(*config, false, sources);
    (void)kt::LatestPluginVersion(*config, true, sources);
    if (!config->Set("fuzz-key", "fuzz-value")) return 0;
  } catch (const sdk::FatalError&) {
    // A file that does not decode stops the run with its reason.
    return 0;
  }
  // What was saved loads again and holds the new key.
  auto again = sdk::plugin::loadPluginConfigFromPath(path);
  auto value = again->GetString("fuzz-key");
  FUZZ_CHECK(value.ok() && value.value == "fuzz-value");
  ReadKeys(*again);
  return 0;
}
