#include "plugin/models/stored.h"

#include <string_view>
#include <utility>

namespace kt::models {

namespace {

// Whether `key` names the field `field` (lower-case ASCII) apart from letter
// case, as the record reader compares them: ASCII letters in either case, and
// the two characters whose simple case folding is an ASCII letter, the Kelvin
// sign (k) and the long s (s).
bool NamesField(std::string_view key, std::string_view field) {
  std::size_t i = 0;
  for (char want : field) {
    if (i >= key.size()) return false;
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c)) != want) return false;
      ++i;
    } else if (want == 'k' && key.substr(i, 3) == "\xE2\x84\xAA") {
      i += 3;
    } else if (want == 's' && key.substr(i, 2) == "\xC5\xBF") {
      i += 2;
    } else {
      return false;
    }
  }
  return i == key.size();
}

// The member of an object that the record reader takes for the field `key`:
// the last non-null member named exactly so, else the last non-null one that
// names it in another letter case; null when there is none.
JSON* FieldMember(JSON& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  JSON* exact = nullptr;
  JSON* folded = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.value().is_null()) continue;
    if (it.key() == key) {
      exact = &it.value();
    } else if (NamesField(it.key(), key)) {
      folded = &it.value();
    }
  }
  return exact != nullptr ? exact : folded;
}

// The member that holds the field, or where a field that is only null goes.
JSON* MemberToChange(JSON& document, std::string_view key) {
  if (JSON* member = FieldMember(document, key)) return member;
  auto it = document.find(std::string(key));
  return it == document.end() ? nullptr : &it.value();
}

}  // namespace

void AddTag(Stored<Offering>& offering, const std::string& tag) {
  offering.record.Tags.push_back(tag);
  JSON& document = offering.document;
  if (!document.is_object()) document = JSON::object();
  JSON* tags = MemberToChange(document, "tags");
  if (tags != nullptr && tags->is_array()) {
    tags->push_back(tag);
  } else if (tags != nullptr) {
    *tags = offering.record.Tags;
  } else {
    document["tags"] = offering.record.Tags;
  }
}

void SetCatalogFilters(Stored<Catalog>& catalog, FilterSettings settings) {
  JSON encoded = ToJSON(settings);
  catalog.record.CatalogFilters = std::move(settings);
  JSON& document = catalog.document;
  if (!document.is_object()) document = JSON::object();
  if (JSON* filters = MemberToChange(document, "catalog_filters")) {
    *filters = std::move(encoded);
  } else {
    document["catalog_filters"] = std::move(encoded);
  }
}

}  // namespace kt::models
