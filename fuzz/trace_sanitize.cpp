// Masking of credentials in trace output. Any text is masked without a crash,
// and a secret placed in each masked form between the input's two halves
// (split at the first NUL byte) never survives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sdk/trace/trace.h"

namespace {

constexpr std::string_view kSecret = "S3cr3tValue9";

void SecretIsHidden(std::string_view before, std::string_view after, std::string_view form) {
  std::string text(before);
  text += form;
  text += after;
  const std::string masked = sdk::trace::Sanitize(text);
  const std::size_t around = fuzz::Count(before, kSecret) + fuzz::Count(after, kSecret);
  FUZZ_CHECK(fuzz::Count(masked, kSecret) <= around);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  (void)sdk::trace::Sanitize(text);
  const std::size_t nul = text.find('\0');
  const std::string_view before = text.substr(0, nul);
  const std::string_view after = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
  SecretIsHidden(before, after, "\nAuthorization: Bearer S3cr3tValue9\n");
  SecretIsHidden(before, after, "\nX-Auth-Refresh-Token: S3cr3tValue9\n");
  SecretIsHidden(before, after, "&refresh_token=S3cr3tValue9&");
  SecretIsHidden(before, after, "\"access_token\": \"S3cr3tValue9\",");
  SecretIsHidden(before, after, " https://user:S3cr3tValue9@example.com/ ");
  SecretIsHidden(before, after, "%3Fapikey%3DS3cr3tValue9%26");
  SecretIsHidden(before, after, "\nSet-Cookie: id=S3cr3tValue9\n");
  return 0;
}
