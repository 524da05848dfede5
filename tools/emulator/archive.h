// What an imported archive address says about the offering: the name and
// version in its file name ("my-app-1.2.3.tgz") and the kind its file type
// implies.
#pragma once

#include <string>
#include <string_view>

#include "tools/emulator/util.h"

namespace emu {

struct ArchiveInfo {
  std::string fileName;     // last path segment, e.g. "my-app-1.2.3.tgz"
  std::string name;         // "my-app"
  std::string version;      // "1.2.3", or the target version when one is given
  std::string formatKind;   // "helm", "terraform" or "ves_sora"
  std::string installKind;  // "helm", "terraform" or "image"
  std::string targetKind;   // "kbx", "ocx", "terraform" or "vsi"
};

// Reads an http(s) archive address. `targetVersion`, when not empty, replaces
// the version read from the file name (which then need not carry one).
Outcome<ArchiveInfo> ReadArchiveURL(std::string_view url, std::string_view targetVersion);

}  // namespace emu
