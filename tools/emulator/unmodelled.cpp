/*
 * Finds what a JSON document holds beyond its modelled form, keeps it as a tree that follows the
 * document's nesting, and merges it into a modelled form later. Between builds the tree by walking
 * both documents in step, AddTo walks it over the output, and the Keep methods carry parts of an
 * older tree into a newer one. Building and merging must label array elements alike, which is why
 * both go through MatchOf.
 */
#include "tools/emulator/unmodelled.h"

#include <optional>

namespace emu {

namespace {

// The key under which `object` holds `key`, in any letter case.
std::optional<std::string> HeldAs(const JSON& object, const std::string& key) {
  // An exact match wins over a member that differs only in letter case.
  if (object.contains(key)) return key;
  const std::string lowered = ToLower(key);
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (ToLower(it.key()) == lowered) return it.key();
  }
  return std::nullopt;
}

// How an array element is found again: by its "id", else its "key" (a
// configuration entry), else its position.
std::string MatchOf(const JSON& element, std::size_t index) {
  // {"id":"a1"} gives "id:a1"; the third element, with neither a usable "id" nor "key", gives
  // "#2". A name whose value is empty or not a string is passed over.
  if (element.is_object()) {
    for (const char* name : {"id", "key"}) {
      auto it = element.find(name);
      if (it != element.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        std::string match = name;
        match += ':';
        match += it->get_ref<const std::string&>();
        return match;
      }
    }
  }
  std::string position = "#";
  position += std::to_string(index);
  return position;
}

}  // namespace

// Differing plain values are not recorded, only members the modelled form lacks. Values of
// different kinds, or arrays of different length, give an empty result.
Unmodelled Unmodelled::Between(const JSON& document, const JSON& modelled) {
  Unmodelled out;
  if (document.is_object() && modelled.is_object()) {
    for (auto it = document.begin(); it != document.end(); ++it) {
      auto held = HeldAs(modelled, it.key());
      if (!held) {
        out.members_[it.key()] = it.value();
        continue;
      }
      bool seen = false;
      // Members that differ only in letter case map to the same held name; once one of them has
      // left an entry, the later ones are skipped, so within_ has one entry per name.
      for (const auto& [key, inner] : out.within_) seen = seen || key == *held;
      if (seen) continue;
      Unmodelled inner = Between(it.value(), modelled.at(*held));
      if (!inner.Empty()) out.within_.emplace_back(*held, std::move(inner));
    }
  } else if (document.is_array() && modelled.is_array() && document.size() == modelled.size()) {
    for (std::size_t i = 0; i < document.size(); ++i) {
      Unmodelled inner = Between(document[i], modelled[i]);
      // The label comes from the modelled element, because AddTo sees only that form.
      if (!inner.Empty()) out.elements_.emplace_back(MatchOf(modelled[i], i), std::move(inner));
    }
  }
  return out;
}

void Unmodelled::AddTo(JSON& modelled) const {
  if (modelled.is_object()) {
    for (const auto& [key, inner] : within_) {
      auto it = modelled.find(key);
      if (it != modelled.end()) inner.AddTo(*it);
    }
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      // A member the record already has, in any letter case, keeps the record's value.
      if (!HeldAs(modelled, it.key())) modelled[it.key()] = it.value();
    }
  } else if (modelled.is_array()) {
    for (std::size_t i = 0; i < modelled.size(); ++i) {
      // Elements labelled by "id" or "key" are found again after reordering; those labelled by
      // position get whatever was kept for that index.
      const std::string match = MatchOf(modelled[i], i);
      for (const auto& [m, inner] : elements_) {
        if (m == match) {
          inner.AddTo(modelled[i]);
          break;
        }
      }
    }
  }
}

// The entry held here is dropped even when `older` has none for `key`, so afterwards both agree on
// that member.
void Unmodelled::KeepWithin(const std::string& key, const Unmodelled& older) {
  std::erase_if(within_, [&](const auto& entry) { return entry.first == key; });
  for (const auto& entry : older.within_) {
    if (entry.first == key) within_.push_back(entry);
  }
}

void Unmodelled::KeepMissing(const Unmodelled& older, const JSON& document) {
  for (auto it = older.members_.begin(); it != older.members_.end(); ++it) {
    // A member that the new document carries, in any letter case, is not brought back from
    // `older`, and one already kept here is not overwritten.
    if ((!document.is_object() || !HeldAs(document, it.key())) && !members_.contains(it.key())) {
      members_[it.key()] = it.value();
    }
  }
}

}  // namespace emu
