#include "plugin/models/stored.h"

#include <string_view>
#include <utility>

#include "plugin/models/codec.h"

namespace kt::models {

namespace {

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
    } else if (detail::EqualFold(it.key(), key)) {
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
