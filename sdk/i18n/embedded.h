// The form in which the build embeds the translation catalogs: each one as
// its gzip-compressed JSON text and as the table of its entries (message id
// and translation, in the order of the array).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace sdk::i18n {

// Offsets and sizes of the two texts of an entry in the asset's text array.
struct EmbeddedEntry {
  std::size_t id;
  std::size_t idSize;
  std::size_t translation;
  std::size_t translationSize;
};

struct EmbeddedAsset {
  const char* name;
  const unsigned char* data;
  std::size_t size;
  const char* texts;
  const EmbeddedEntry* entries;
  std::size_t entryCount;
};

// One target's resources, as the build writes them (tools/assetgen).
struct EmbeddedAssets {
  const EmbeddedAsset* assets;
  std::size_t count;
};

// The host library's own resources.
extern const EmbeddedAssets kHostAssets;

// Adds a set of resources that a plug-in embeds, to be found by name beside
// the host library's own (Asset, AssetNames, EmbeddedEntries). Called before
// the plug-in looks up any of them; adding the same set again changes nothing.
void AddEmbeddedAssets(const EmbeddedAssets& set);

// The entries of an embedded resource as pairs of message id and translation.
struct EmbeddedTable {
  const char* texts;
  std::span<const EmbeddedEntry> entries;

  std::size_t size() const { return entries.size(); }
  std::string_view Id(std::size_t i) const { return {texts + entries[i].id, entries[i].idSize}; }
  std::string_view Translation(std::size_t i) const {
    return {texts + entries[i].translation, entries[i].translationSize};
  }
};

// The table of an embedded resource; none when no resource has that name or
// a test has replaced the embedded resources by a set that holds the name.
std::optional<EmbeddedTable> EmbeddedEntries(std::string_view name);

}  // namespace sdk::i18n
