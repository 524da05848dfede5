// The field-path rule of the search command: a path (before the first NUL
// byte) looked up in a JSON object (after it).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/commands/search_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string path(text.substr(0, nul));
  auto object = kt::models::ParseJSON(text.substr(nul + 1));
  if (!object) return 0;
  auto value = kt::commands::FieldText(*object, path);
  // A path without a dot names a member of the object itself.
  if (value && path.find('.') == std::string::npos && object->is_object()) {
    auto member = object->find(path);
    if (member != object->end() && member->is_string()) FUZZ_CHECK(*value == member->get<std::string>());
    if (member == object->end()) FUZZ_CHECK(value->empty());
  }
  return 0;
}
