/*
 * Builds the EC key and self-signed certificate for local HTTPS in memory, and replaces files in
 * one step so that a reader finds the old content or the new. The two jobs share no state:
 * MakeSelfSigned hands back key, certificate and PEM text together and touches no disk, while
 * WriteFileAtomically takes arbitrary text and a mode. Failures come back as sdk::Fail with a
 * message.
 */
#include "tools/emulator/tls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>

namespace emu {

// The order matters: the signature covers the fields, so they are filled in first, and the key
// identifier extension needs the public key already set.
sdk::Result<SelfSigned> MakeSelfSigned() {
  SelfSigned out;
  out.key.reset(EVP_EC_gen("P-256"));
  if (!out.key) return sdk::Fail("cannot generate a key for the certificate");
  out.cert.reset(X509_new());
  X509* cert = out.cert.get();
  // X.509 counts versions from zero, so 2 means v3, the version that may carry extensions.
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial within 63 bits, so its DER form needs no extra leading
  // zero byte.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Offsets are seconds from now; the hour in the past lets a client with a slightly slow clock
  // accept the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, out.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kantile emulator"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                             0);
  // The issuer is copied from the subject, so the name must be complete by now.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // OpenSSL splits an item at its first colon, so "IP:::1" is the address ::1.
  const std::pair<int, const char*> extensions[] = {
      {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1"},
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_key_identifier, "hash"},
  };
  for (auto [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return sdk::Fail("cannot build the certificate extensions");
    // X509_add_ext stores a copy, hence the free that follows.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert, out.key.get(), EVP_sha256()) == 0) return sdk::Fail("cannot sign the certificate");
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr || PEM_write_bio_X509(bio, cert) != 1) {
    BIO_free(bio);
    return sdk::Fail("cannot encode the certificate");
  }
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied out before BIO_free.
  long len = BIO_get_mem_data(bio, &data);
  out.certPEM.assign(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

sdk::Status WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  // The umask can narrow this mode and an existing file keeps its own, hence the chmod before the
  // rename.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return sdk::Fail("cannot write " + tmp + ": " + std::strerror(errno));
  std::size_t done = 0;
  // write may take only part of the data; empty content skips the loop and gives an empty file.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return sdk::Fail("cannot write " + tmp + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return sdk::Fail("cannot write " + tmp + ": " + std::strerror(errno));
  }
  ::chmod(tmp.c_str(), mode);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return sdk::Fail("cannot replace " + path + ": " + std::strerror(err));
  }
  return {};
}

}  // namespace emu
