// The data set the emulator starts with when it has no saved state: catalogs
// with offerings of every kind and versions in every state, the global
// catalog's services, and the category tree.
#pragma once

#include <string>

#include "tools/emulator/kantile_store.h"
#include "tools/emulator/pandex_store.h"

namespace emu {

// ID of the allow-list probe object of the global catalog.
inline constexpr const char* kAllowListObjectID = "f5b77d70-a731-11e9-9a26-9d4beaad98f9";

// Stable UUID-shaped identifier derived from a name.
std::string SeedID(const std::string& name);

void SeedKantile(KantileStore& store, const std::string& account, const std::string& otherAccount);
void SeedPandex(PandexStore& store);

}  // namespace emu
