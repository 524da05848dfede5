/*
 * Turns an archive address into an ArchiveInfo, working on the text alone: nothing is fetched. The
 * address is cut down to its last path segment, whose extension picks the three kinds and whose
 * remaining stem yields name and version. Each check that fails returns BadRequest at once, so a
 * caller gets a filled-in result or an error.
 */
#include "tools/emulator/archive.h"

#include <re2/re2.h>

namespace emu {

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

Outcome<ArchiveInfo> ReadArchiveURL(std::string_view url, std::string_view targetVersion) {
  if (url.empty()) return BadRequest("The zipurl query parameter is required");
  std::string_view rest;
  if (url.starts_with("https://")) rest = url.substr(8);
  else if (url.starts_with("http://")) rest = url.substr(7);
  else return BadRequest("The zipurl must be an http or https address: " + std::string(url));
  // Cut the query and fragment before looking for slashes, or a '/' inside a query would be taken
  // for the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::size_t slash = rest.find('/');
  if (slash == 0 || slash == std::string_view::npos) {
    return BadRequest("The zipurl does not name an archive file: " + std::string(url));
  }
  ArchiveInfo info;
  info.fileName = std::string(rest.substr(rest.rfind('/') + 1));
  // Lower case serves only the comparisons; the stem is cut from fileName and keeps its case.
  std::string lower = ToLower(info.fileName);
  std::string stem;
  if (EndsWith(lower, ".tgz")) {
    stem = info.fileName.substr(0, info.fileName.size() - 4);
    info.formatKind = "helm";
    info.installKind = "helm";
    bool openshift = lower.find("openshift") != std::string::npos || lower.find("ocp") != std::string::npos;
    info.targetKind = openshift ? "ocx" : "kbx";
  } else if (EndsWith(lower, ".tar.gz") || EndsWith(lower, ".zip")) {
    stem = info.fileName.substr(0, info.fileName.size() - (EndsWith(lower, ".zip") ? 4 : 7));
    info.formatKind = "terraform";
    info.installKind = "terraform";
    info.targetKind = "terraform";
  } else if (EndsWith(lower, ".qcow2") || EndsWith(lower, ".ova")) {
    stem = info.fileName.substr(0, info.fileName.rfind('.'));
    info.formatKind = "ves_sora";
    info.installKind = "image";
    info.targetKind = "vsi";
  } else {
    return BadRequest("Unsupported archive type '" + info.fileName +
                      "': expected a .tgz Helm chart, a .tar.gz or .zip Terraform template, or a .qcow2/.ova image");
  }
  // The lazy name stops at the first dash that lets the rest match as a version:
  // "my-app-v1.2.3-rc.1" gives "my-app" and "1.2.3-rc.1", without the "v".
  static const re2::RE2 kNameVersion(R"(^(.+?)-v?(\d+\.\d+\.\d+(?:[-+][0-9A-Za-z.+-]+)?)$)");
  std::string name, version;
  bool matched = re2::RE2::FullMatch(stem, kNameVersion, &name, &version);
  if (!targetVersion.empty()) {
    info.version = std::string(targetVersion);
    // Without a match the whole stem is the name: "my-app.tgz" gives "my-app".
    info.name = matched ? name : stem;
  } else if (matched) {
    info.name = name;
    info.version = version;
  } else {
    return BadRequest("Cannot read a version from the archive name '" + info.fileName +
                      "': name it NAME-X.Y.Z or give targetVersion");
  }
  // Reached with a target version and a file named just ".tgz", whose stem is empty.
  if (info.name.empty()) return BadRequest("The archive name '" + info.fileName + "' has no offering name");
  return info;
}

}  // namespace emu
