/*
 * Stateless helpers for random identifiers, time, UTF-8 checks, base64 in both alphabets, digests
 * and letter case, resting largely on OpenSSL and utf8proc. Malformed input text comes back as
 * false or an error value, whereas a failing random generator or HMAC throws.
 */
#include "tools/emulator/util.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include <utf8proc.h>

#include "sdk/common/text.h"

namespace emu {

// The result has two digits per byte, high half first: 0xa7 becomes "a7". Zero bytes give an empty
// string without asking the generator.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (bytes > 0 && RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("random number generator failed");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buf) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string NewUUID() {
  // 16 bytes make 32 digits, cut into groups of 8, 4, 4, 4 and 12.
  std::string h = RandomHex(16);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20);
}

int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

kt::models::Time Now() { return kt::models::Time::FromUnix(NowUnix()); }

bool ValidUTF8(std::string_view text) {
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    // Answers the number of bytes the code point took, or a negative error for an invalid or
    // truncated sequence. Empty text never gets here and is valid.
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::string Base64URLEncode(std::string_view data) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. Four bytes of data need 4 * 2 + 1 = 9.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // The returned length leaves out the NUL. For four bytes it is 8, and dropping the two padding
  // signs leaves 6.
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

namespace {

std::expected<std::string, std::string> DecodeStandard(std::string text) {
  if (text.size() % 4 != 0) return std::unexpected("bad base64 length");
  std::string out(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::unexpected("bad base64 text");
  // EVP_DecodeBlock counts three bytes for every four characters, padding included, so the padding
  // is taken off by hand: "TQ==" decodes to 3 bytes, less 2, which leaves "M".
  std::size_t pad = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '=' && pad < 2; ++it) ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

}  // namespace

std::expected<std::string, std::string> Base64URLDecode(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    // The standard alphabet's own signs and padding are refused, so only the unpadded URL form is
    // accepted.
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return std::unexpected("bad base64url text");
  }
  // One leftover character carries 6 bits, less than a byte, so no encoding has this length.
  // Remainders of 2 and 3 are filled up with two and one "=" below.
  if (s.size() % 4 == 1) return std::unexpected("bad base64url length");
  while (s.size() % 4 != 0) s.push_back('=');
  return DecodeStandard(std::move(s));
}

std::expected<std::string, std::string> Base64Decode(std::string_view text) {
  return DecodeStandard(std::string(text));
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : md) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The result is the raw 32 bytes of the digest, not hex text as from Sha256Hex.
std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), md, &len) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return std::string(reinterpret_cast<const char*>(md), len);
}

std::string ToLower(std::string_view text) { return sdk::AsciiLower(text); }

// An empty needle is found in every haystack.
bool ContainsFolded(std::string_view haystack, std::string_view needle) {
  return ToLower(haystack).find(ToLower(needle)) != std::string::npos;
}

}  // namespace emu
