#include <algorithm>
#include <fmt/format.h>

#include "sdk/common/gzip.h"
#include "sdk/i18n/embedded.h"
#include "sdk/i18n/i18n.h"

namespace sdk::i18n {

namespace {

const std::vector<AssetOverride>* gOverrides = nullptr;

}  // namespace

void SetAssetOverridesForTesting(const std::vector<AssetOverride>* overrides) { gOverrides = overrides; }

Result<std::string> Asset(std::string_view nameIn) {
  std::string name(nameIn);
  std::replace(name.begin(), name.end(), '\\', '/');
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  bool found = false;
  if (gOverrides) {
    for (const auto& o : *gOverrides) {
      if (o.name == name) {
        data = reinterpret_cast<const unsigned char*>(o.bytes.data());
        size = o.bytes.size();
        found = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; !found && i < kEmbeddedAssetCount; ++i) {
    if (kEmbeddedAssets[i].name && name == kEmbeddedAssets[i].name) {
      data = kEmbeddedAssets[i].data;
      size = kEmbeddedAssets[i].size;
      found = true;
    }
  }
  if (!found) return Fail(fmt::format("Asset {} not found", name));
  auto text = gzip::Gunzip(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) {
    return Fail(fmt::format("Asset {} can't read by error: Read \"{}\": {}", name, name, text.error().message));
  }
  return text;
}

std::optional<EmbeddedTable> EmbeddedEntries(std::string_view name) {
  if (gOverrides) {
    for (const auto& o : *gOverrides)
      if (o.name == name) return std::nullopt;
  }
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    if (kEmbeddedAssets[i].name && name == kEmbeddedAssets[i].name)
      return EmbeddedTable{kEmbeddedAssets[i].texts, {kEmbeddedAssets[i].entries, kEmbeddedAssets[i].entryCount}};
  }
  return std::nullopt;
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i)
    if (kEmbeddedAssets[i].name) names.emplace_back(kEmbeddedAssets[i].name);
  if (gOverrides)
    for (const auto& o : *gOverrides)
      if (std::find(names.begin(), names.end(), o.name) == names.end()) names.push_back(o.name);
  return names;
}

}  // namespace sdk::i18n
