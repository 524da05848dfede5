/*
 * Picks the certificate file and directory from the environment values first and from the built-in
 * places after that. ChooseTrustStore takes its directory test as a function pointer;
 * HasHashedCertificates fits that signature and answers from a scan made once per path. When no
 * case applies, the result keeps builtIn true and both texts empty.
 */
#include "sdk/rest/trust_store.h"

#include <dirent.h>

#include <cctype>
#include <map>
#include <mutex>

namespace sdk::rest::internal {

namespace {

bool Set(const char* v) { return v != nullptr && *v != '\0'; }

// "0123abcd.0", "0123abcd.1", ...: eight hex digits, a dot, digits.
bool IsHashName(const char* name) {
  int i = 0;
  for (; i < 8; ++i) {
    // A name shorter than eight characters fails here at its terminating zero, so the loop does
    // not read past the end.
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  if (name[i++] != '.') return false;
  if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  for (; name[i] != '\0'; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool ScanForHashNames(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (IsHashName(e->d_name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

TrustStore ChooseTrustStore(const char* certFile, const char* certDir, const std::string& builtInFile,
                            const std::string& builtInDir, bool (*dirUsable)(const std::string&)) {
  TrustStore t;
  if (Set(certFile)) {
    t.builtIn = false;
    t.file = certFile;
    if (Set(certDir)) t.dir = certDir;
    return t;
  }
  if (Set(certDir)) {
    t.builtIn = false;
    t.file = builtInFile;
    t.dir = certDir;
    return t;
  }
  if (!builtInDir.empty() && dirUsable != nullptr && dirUsable(builtInDir)) {
    t.builtIn = false;
    // The file stays empty, which leaves the built-in bundle out.
    t.dir = builtInDir;
  }
  return t;
}

bool HasHashedCertificates(const std::string& dir) {
  static std::mutex mu;
  static std::map<std::string, bool> seen;
  // Held during the scan too, so threads asking about the same directory at once scan it only
  // once.
  std::lock_guard lock(mu);
  auto it = seen.find(dir);
  if (it == seen.end()) it = seen.emplace(dir, ScanForHashNames(dir)).first;
  return it->second;
}

}  // namespace sdk::rest::internal
