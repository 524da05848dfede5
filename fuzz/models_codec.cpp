// Records decoded from the answers of both services: the first byte picks the
// record, the rest is the answer body. A body that decodes must encode, and the
// encoding must decode again to the same encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/models/models.h"

namespace {

using namespace kt::models;

template <class T>
void RoundTrip(std::string_view body) {
  T record;
  if (!DecodeJSONText(body, record, /*allowTrailing=*/true)) return;
  const std::string compact = EncodeJSONText(record, -1);
  const std::string indented = EncodeJSONText(record, 4);
  T again;
  auto st = DecodeJSONText(compact, again, /*allowTrailing=*/false);
  FUZZ_CHECK(st);
  FUZZ_CHECK(EncodeJSONText(again, -1) == compact);
  T fromIndented;
  FUZZ_CHECK(DecodeJSONText(indented, fromIndented, false));
  FUZZ_CHECK(EncodeJSONText(fromIndented, -1) == compact);
  // The generic value of the record dumps to the same text.
  FUZZ_CHECK(Dump(ToJSON(record)) == compact);
}

// The same body through a parsed document.
template <class T>
void ThroughDocument(std::string_view body) {
  auto doc = ParseJSON(body, /*allowTrailing=*/true);
  if (!doc) return;
  (void)Dump(*doc, 2);
  T record;
  (void)Decode(*doc, record);
}

template <class T>
void Both(std::string_view body) {
  RoundTrip<T>(body);
  ThroughDocument<T>(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view body = fuzz::AsText(data + 1, size - 1);
  switch (data[0] % 16) {
    case 0: Both<Catalogs>(body); break;
    case 1: Both<Catalog>(body); break;
    case 2: Both<Offerings>(body); break;
    case 3: Both<Offering>(body); break;
    case 4: Both<Version>(body); break;
    case 5: Both<Kind>(body); break;
    case 6: Both<AccountFilter>(body); break;
    case 7: Both<AvailableFilters>(body); break;
    case 8: Both<CatalogContext>(body); break;
    case 9: Both<LandingContext>(body); break;
    case 10: Both<ValidationStatus>(body); break;
    case 11: Both<PreinstallStatus>(body); break;
    case 12: Both<InstallTarget>(body); break;
    case 13: Both<PXSearchResult>(body); break;
    case 14: Both<PXobject>(body); break;
    default: Both<FilterSettings>(body); break;
  }
  return 0;
}
