// A self-signed certificate for local HTTPS, made at start.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "sdk/common/error.h"

namespace emu {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

struct SelfSigned {
  std::unique_ptr<X509, X509Free> cert;
  std::unique_ptr<EVP_PKEY, PKeyFree> key;
  std::string certPEM;
};

// An EC P-256 key and a certificate for "localhost" and 127.0.0.1 (and ::1),
// valid from an hour ago for thirty days; it is its own CA, so a client can
// use the PEM as its trust store.
sdk::Result<SelfSigned> MakeSelfSigned();

// Writes `content` to `path` through a temporary file and a rename, so that
// readers never see half of it.
sdk::Status WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode);

}  // namespace emu
