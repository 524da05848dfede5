// Internal: which certificate file and directory verify a server.
//
// Reading a whole certificate bundle is the largest single cost of a short
// HTTPS exchange (OpenSSL parses every certificate in it). A hashed
// certificate directory gives the same trust anchors while only the
// certificates a chain actually needs are read, so the system's directory is
// preferred over its bundle when it is usable. Verification itself is never
// switched off here.
#pragma once

#include <string>

namespace sdk::rest::internal {

struct TrustStore {
  // Leave the HTTP library's built-in locations as they are.
  bool builtIn = true;
  // Otherwise exactly these; an empty text means "none of this kind".
  std::string file;
  std::string dir;
};

// The trust store for the environment values SSL_CERT_FILE and SSL_CERT_DIR
// (nullptr or empty when unset) and the library's built-in bundle and
// directory (empty when it has none):
//   - SSL_CERT_FILE set: that file, plus SSL_CERT_DIR when that is set too;
//   - only SSL_CERT_DIR set: that directory, plus the built-in bundle;
//   - neither: the built-in directory alone when it holds hashed certificate
//     links (`dirUsable`), else the built-in locations.
TrustStore ChooseTrustStore(const char* certFile, const char* certDir, const std::string& builtInFile,
                            const std::string& builtInDir, bool (*dirUsable)(const std::string&));

// Whether a directory holds at least one certificate link named by its
// subject hash ("0123abcd.0"). The answer is remembered per directory for the
// life of the process.
bool HasHashedCertificates(const std::string& dir);

}  // namespace sdk::rest::internal
