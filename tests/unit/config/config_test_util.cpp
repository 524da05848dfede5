/*
 * Builds a three-part token around a payload chosen by the test, with the payload in unpadded
 * base64 between a fixed first and last part.
 */
#include "config_test_util.h"

namespace cfgtest {

std::string MakeToken(const std::string& payload) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Adding to i instead of subtracting from size() avoids unsigned wrap-around for payloads under
  // two bytes.
  for (; i + 2 < payload.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(payload[i]) << 16) | (static_cast<unsigned char>(payload[i + 1]) << 8) |
                 static_cast<unsigned char>(payload[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  std::size_t rest = payload.size() - i;
  // One byte left fills two characters: "M" gives "TQ".
  if (rest == 1) {
    unsigned n = static_cast<unsigned char>(payload[i]) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    // Two bytes fill three: "Ma" gives "TWE".
    unsigned n = (static_cast<unsigned char>(payload[i]) << 16) | (static_cast<unsigned char>(payload[i + 1]) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
  }
  return "eyJhbGciOiJIUzI1NiJ9." + out + ".c2lnbmF0dXJl";
}

}  // namespace cfgtest
