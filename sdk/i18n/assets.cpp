/*
 * Serves named resources from a table built into the program, which tests can shadow with their
 * own. Asset unpacks a resource's gzip data, while EmbeddedEntries hands out the table stored
 * beside it. Lookups go through gOverrides first.
 */
#include <algorithm>
#include <fmt/format.h>

#include "sdk/common/gzip.h"
#include "sdk/i18n/embedded.h"
#include "sdk/i18n/i18n.h"

namespace sdk::i18n {

namespace {

// Borrowed from the caller, so the vector must stay alive while it is set; null means no
// overrides.
const std::vector<AssetOverride>* gOverrides = nullptr;

// The resource a test put in place of the embedded one of that name, if any.
const AssetOverride* FindOverride(std::string_view name) {
  if (gOverrides) {
    for (const auto& o : *gOverrides)
      if (o.name == name) return &o;
  }
  return nullptr;
}

const EmbeddedAsset* FindEmbedded(std::string_view name) {
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i)
    if (kEmbeddedAssets[i].name && name == kEmbeddedAssets[i].name) return &kEmbeddedAssets[i];
  return nullptr;
}

}  // namespace

void SetAssetOverridesForTesting(const std::vector<AssetOverride>* overrides) { gOverrides = overrides; }

Result<std::string> Asset(std::string_view nameIn) {
  std::string name(nameIn);
  // Lets a name with backslashes find its entry; EmbeddedEntries matches the name exactly as
  // given.
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string_view data;
  if (const AssetOverride* o = FindOverride(name)) {
    data = o->bytes;
  } else if (const EmbeddedAsset* e = FindEmbedded(name)) {
    data = std::string_view(reinterpret_cast<const char*>(e->data), e->size);
  } else {
    return Fail(fmt::format("Asset {} not found", name));
  }
  // Overrides take this path too, so their bytes must be gzip data as well.
  auto text = gzip::Gunzip(data);
  if (!text) {
    return Fail(fmt::format("Asset {} can't read by error: Read \"{}\": {}", name, name, text.error().message));
  }
  return text;
}

std::optional<EmbeddedTable> EmbeddedEntries(std::string_view name) {
  // The stored table belongs to the embedded resource, so it must not stand in for an overridden
  // one.
  if (FindOverride(name)) return std::nullopt;
  const EmbeddedAsset* e = FindEmbedded(name);
  if (!e) return std::nullopt;
  return EmbeddedTable{e->texts, {e->entries, e->entryCount}};
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i)
    if (kEmbeddedAssets[i].name) names.emplace_back(kEmbeddedAssets[i].name);
  // Overrides follow the embedded names, and a name present in both is listed once.
  if (gOverrides)
    for (const auto& o : *gOverrides)
      if (std::find(names.begin(), names.end(), o.name) == names.end()) names.push_back(o.name);
  return names;
}

}  // namespace sdk::i18n
