// Override values of the validation request: the input given as the flag's
// text and as the content of a ".json" file (in a temporary folder of this
// process), then written into the request body.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/commands/offering_jobs.h"
#include "plugin/framework/cliutils.h"

namespace {

const std::string& ValuesPath() {
  static const std::string path = fuzz::PrivateFile("values.json");
  return path;
}

void Use(const sdk::Result<kt::models::JSONMap>& values) {
  if (!values) return;
  kt::models::OfferingRequestBody body;
  body.OverrideValues = *values;
  const std::string text = kt::models::EncodeJSONText(body, -1);
  // The body the service gets reads back as the same values.
  auto again = kt::models::FromJSONText<kt::models::OfferingRequestBody>(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(kt::models::EncodeJSONText(*again, -1) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kt::commands::offering::kMaxOverrideFileBytes + 1) return 0;
  const std::string text(fuzz::AsText(data, size));
  Use(kt::commands::offering::ReadOverrideValues(text));
  {
    std::ofstream out(ValuesPath(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  Use(kt::commands::offering::ReadOverrideValues(ValuesPath()));
  (void)kt::cliutils::SplitOnCommas(text);
  return 0;
}
