/*
 * Turns the middle piece of a dot-separated token into a record of claims. Payload splits the
 * token, restores the padding, decodes the base64 and parses the JSON; the two public constructors
 * then run a FieldReader over the resulting object. A failure at any of these steps gives a
 * default record, not a partly filled one.
 */
#include "sdk/config/token_info.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/config/json_fields.h"

namespace sdk::config {

using nlohmann::json;

namespace {

// Standard alphabet ("+" and "/"), padded input only.
std::optional<std::string> DecodeBase64(const std::string& in) {
  // Maps a byte to its 6-bit value, or to -1 outside the alphabet. Built once, on the first call.
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    int pad = 0;
    uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = in[i + k];
      if (c == '=') {
        // Padding only at the very end, at most two, and only trailing.
        if (i + 4 != in.size() || k < 2) return std::nullopt;
        ++pad;
        // Zero bits keep the data aligned for the byte extraction below: "TQ==" gives 19, 16, 0,
        // 0, so bits is 0x4D0000, and with pad at 2 only the byte 0x4D is written.
        bits <<= 6;
        continue;
      }
      // Refuses data after padding within a group, as in "TQ=A".
      if (pad) return std::nullopt;
      int8_t v = table[static_cast<unsigned char>(c)];
      if (v < 0) return std::nullopt;
      bits = (bits << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

// The decoded payload object of a token, or nothing.
std::optional<json> Payload(const std::string& token) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    auto dot = token.find('.', start);
    pieces.push_back(token.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // Pieces after the third are ignored. Empty pieces count, so "a..b" passes here and fails later,
  // because empty text is not JSON.
  if (pieces.size() < 3) return std::nullopt;
  auto bytes = DecodeBase64(restorePadding(pieces[1]));
  if (!bytes) return std::nullopt;
  auto doc = ParseObject(*bytes);
  if (!doc) return std::nullopt;
  return *doc;
}

void ReadExpiry(FieldReader& r, std::chrono::sys_seconds& out) {
  // Starting from the present value keeps it when "exp" is absent or null; for a new record that
  // is the epoch.
  int64_t secs = out.time_since_epoch().count();
  r.Int("exp", secs);
  out = std::chrono::sys_seconds(std::chrono::seconds(secs));
}

}  // namespace

// Six characters get "==", seven get "=", eight get nothing. A remainder of one cannot come from
// whole bytes; it passes through unchanged and DecodeBase64 then refuses it by length.
std::string restorePadding(std::string seg) {
  switch (seg.size() % 4) {
    case 2:
      seg += "==";
      break;
    case 3:
      seg += "=";
      break;
    default:
      break;
  }
  return seg;
}

IAMTokenInfo NewIAMTokenInfo(const std::string& token) {
  auto doc = Payload(token);
  if (!doc) return {};
  IAMTokenInfo info;
  // The reader keeps a reference to the object, so doc has to outlive it.
  FieldReader r(*doc);
  r.String("iam_id", info.IAMID)
      .String("id", info.ID)
      .String("realmid", info.RealmID)
      .String("identifier", info.Identifier)
      .String("given_name", info.Firstname)
      .String("family_name", info.Lastname)
      .String("name", info.Fullname)
      .String("email", info.UserEmail)
      .Object("account",
              [&](FieldReader& a) {
                a.String("bss", info.Accounts.AccountID)
                    .String("ims", info.Accounts.IMSAccountID)
                    .Bool("valid", info.Accounts.Valid);
              })
      .String("sub", info.Subject)
      .String("sub_type", info.SubjectType)
      .String("iss", info.Issuer)
      .String("grant_type", info.GrantType)
      .String("scope", info.Scope);
  ReadExpiry(r, info.Expiry);
  // The reader holds on to the first error, so one check after the last read is enough.
  if (!r.Done()) return {};
  return info;
}

UAATokenInfo NewUAATokenInfo(const std::string& token) {
  auto doc = Payload(token);
  if (!doc) return {};
  UAATokenInfo info;
  FieldReader r(*doc);
  r.String("user_name", info.Username).String("email", info.Email).String("user_id", info.UserGUID);
  ReadExpiry(r, info.Expiry);
  if (!r.Done()) return {};
  return info;
}

}  // namespace sdk::config
