/*
 * Follows a dotted path through a JSON object and turns the value it ends at into table text. The
 * walk moves a pointer inside the caller's object and copies no value before the final conversion.
 */
#include "plugin/commands/search_fields.h"

#include <fmt/format.h>

namespace kt::commands {

sdk::Result<std::string> FieldText(const models::JSON& object, const std::string& path) {
  const models::JSON* current = nullptr;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    auto dot = path.find('.', start);
    const std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // With {"a": 5} the path "a.b" stays at 5 and gives "5", because only objects are searched
    // further.
    if (first || current->is_object()) {
      const models::JSON& from = first ? object : *current;
      current = nullptr;
      if (from.is_object()) {
        auto it = from.find(segment);
        if (it != from.end()) current = &*it;
      }
      first = false;
    }
    // A missing member has to end the loop here, as the next round would dereference the null
    // pointer.
    if (current == nullptr || dot == std::string::npos) break;
    start = dot + 1;
  }
  if (current == nullptr || current->is_null()) return std::string();
  if (current->is_string()) return current->get<std::string>();
  if (current->is_boolean()) return std::string(current->get<bool>() ? "true" : "false");
  if (current->is_number()) return current->dump();
  return sdk::Fail(fmt::format("Invalid property: {}. Property must be a something convertable to a string", path));
}

}  // namespace kt::commands
