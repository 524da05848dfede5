/*
 * Turns the service's answer into category entries in one pass that stops at the first member of
 * the wrong shape. The place is built up during the walk, so a wrong second tag of the first entry
 * is reported at "/0/tags/1". A failure returns no entries, not even the good ones before it.
 */
#include "plugin/models/category.h"

#include "plugin/i18n/i18n.h"

namespace kt::models {

namespace {

std::unexpected<sdk::Error> Unreadable(const std::string& where) {
  return sdk::Fail(i18n::T("The category service answered in a form that cannot be read (at {{.Place}}).",
                           {{"Place", where}}));
}

// A member of an object, or null when absent.
const JSON* Member(const JSON& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

sdk::Result<std::vector<CategoryEntry>> ReadCategories(const std::optional<JSON>& answer) {
  std::vector<CategoryEntry> out;
  // A null counts as no answer and succeeds; an object or a text, even an empty one, fails at "/".
  if (!answer || answer->is_null()) return out;
  if (!answer->is_array()) return Unreadable("/");
  out.reserve(answer->size());
  for (std::size_t i = 0; i < answer->size(); ++i) {
    const JSON& entry = (*answer)[i];
    std::string at = "/";
    at += std::to_string(i);
    if (!entry.is_object()) return Unreadable(at);
    CategoryEntry e;
    const JSON* display = Member(entry, "display_name");
    if (!display || !display->is_object()) return Unreadable(at + "/display_name");
    const JSON* en = Member(*display, "en");
    if (!en || !en->is_string()) return Unreadable(at + "/display_name/en");
    e.name = en->get<std::string>();
    const JSON* tags = Member(entry, "tags");
    if (!tags || !tags->is_array()) return Unreadable(at + "/tags");
    for (std::size_t t = 0; t < tags->size(); ++t) {
      if (!(*tags)[t].is_string()) {
        std::string place = at + "/tags/";
        place += std::to_string(t);
        return Unreadable(place);
      }
      e.tags.push_back((*tags)[t].get<std::string>());
    }
    // Null means absent for the description and its text, whereas a null name or tag list fails
    // its type test.
    if (const JSON* description = Member(entry, "description"); description && !description->is_null()) {
      if (!description->is_object()) return Unreadable(at + "/description");
      if (const JSON* den = Member(*description, "en"); den && !den->is_null()) {
        if (!den->is_string()) return Unreadable(at + "/description/en");
        e.description = den->get<std::string>();
      }
    }
    // A full copy, so the entry does not depend on the answer staying alive.
    e.whole = entry;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kt::models
