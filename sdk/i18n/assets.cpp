/*
 * Finds gzip-compressed resources by name and returns them either decompressed or as the entry
 * table built beside them. A lookup tries the test overrides first, then the host set, then the
 * added sets in order, so the first match wins when a name occurs twice. The list of added sets is
 * shared state behind a mutex; the sets and overrides themselves are only pointed to, never
 * copied.
 */
#include <algorithm>
#include <mutex>
#include <vector>
#include <fmt/format.h>

#include "sdk/common/gzip.h"
#include "sdk/i18n/embedded.h"
#include "sdk/i18n/i18n.h"

namespace sdk::i18n {

namespace {

// Borrowed from the caller: the vector must outlive its use here, until another pointer or nullptr
// is set.
const std::vector<AssetOverride>* gOverrides = nullptr;

// The resource a test put in place of the embedded one of that name, if any.
const AssetOverride* FindOverride(std::string_view name) {
  if (gOverrides) {
    for (const auto& o : *gOverrides)
      if (o.name == name) return &o;
  }
  return nullptr;
}

// The host library's set first, then the added ones in the order they came.
struct Sets {
  std::mutex mu;
  std::vector<const EmbeddedAssets*> added;
};

Sets& TheSets() {
  static Sets sets;
  return sets;
}

// Returns a copy of the list so that callers walk it without holding the lock.
std::vector<const EmbeddedAssets*> AllSets() {
  auto& s = TheSets();
  std::lock_guard lock(s.mu);
  std::vector<const EmbeddedAssets*> all{&kHostAssets};
  all.insert(all.end(), s.added.begin(), s.added.end());
  return all;
}

// Entries with a null name are skipped, as comparing against one would be undefined.
const EmbeddedAsset* FindEmbedded(std::string_view name) {
  for (const EmbeddedAssets* set : AllSets())
    for (std::size_t i = 0; i < set->count; ++i)
      if (set->assets[i].name && name == set->assets[i].name) return &set->assets[i];
  return nullptr;
}

}  // namespace

void AddEmbeddedAssets(const EmbeddedAssets& set) {
  auto& s = TheSets();
  std::lock_guard lock(s.mu);
  // Sets are compared by address, not content; the host set is refused because AllSets already
  // puts it first.
  if (&set == &kHostAssets || std::find(s.added.begin(), s.added.end(), &set) != s.added.end()) return;
  s.added.push_back(&set);
}

void SetAssetOverridesForTesting(const std::vector<AssetOverride>* overrides) { gOverrides = overrides; }

Result<std::string> Asset(std::string_view nameIn) {
  std::string name(nameIn);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string_view data;
  if (const AssetOverride* o = FindOverride(name)) {
    data = o->bytes;
  } else if (const EmbeddedAsset* e = FindEmbedded(name)) {
    data = std::string_view(reinterpret_cast<const char*>(e->data), e->size);
  } else {
    return Fail(fmt::format("Asset {} not found", name));
  }
  auto text = gzip::Gunzip(data);
  if (!text) {
    return Fail(fmt::format("Asset {} can't read by error: Read \"{}\": {}", name, name, text.error().message));
  }
  return text;
}

std::optional<EmbeddedTable> EmbeddedEntries(std::string_view name) {
  // An overridden name yields no table, because the table would still hold the embedded texts
  // instead of the override's bytes.
  if (FindOverride(name)) return std::nullopt;
  const EmbeddedAsset* e = FindEmbedded(name);
  if (!e) return std::nullopt;
  return EmbeddedTable{e->texts, {e->entries, e->entryCount}};
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  for (const EmbeddedAssets* set : AllSets())
    for (std::size_t i = 0; i < set->count; ++i)
      if (set->assets[i].name) names.emplace_back(set->assets[i].name);
  if (gOverrides)
    for (const auto& o : *gOverrides)
      if (std::find(names.begin(), names.end(), o.name) == names.end()) names.push_back(o.name);
  return names;
}

}  // namespace sdk::i18n
