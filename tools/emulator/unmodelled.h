// The members of a stored document that the emulator's records do not hold,
// at every level (an offering, its kinds, their versions, configuration
// entries and plans, a catalog...), kept beside the record and put back into
// every answer, as a service that stores whole documents answers them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/emulator/util.h"

namespace emu {

class Unmodelled {
 public:
  Unmodelled() = default;

  // What `document` holds beyond `modelled`, the JSON form of the record read
  // from it. A member counts as held when the modelled form has a member of
  // that name in any letter case.
  static Unmodelled Between(const JSON& document, const JSON& modelled);

  // Puts the kept members into the JSON form of a record: each object gets
  // those it lacks after its own members; array elements are matched by
  // their "id", else their "key", else their position.
  void AddTo(JSON& modelled) const;

  // Takes over from `older` what lies within the member `key` (the stored
  // kinds, when an update keeps them).
  void KeepWithin(const std::string& key, const Unmodelled& older);
  // Takes over from `older` the members at this level that `document` does
  // not carry at all.
  void KeepMissing(const Unmodelled& older, const JSON& document);

  bool Empty() const { return members_.empty() && within_.empty() && elements_.empty(); }

 private:
  JSON members_ = JSON::object();                            // not held, in the document's order
  std::vector<std::pair<std::string, Unmodelled>> within_;   // inside members both hold
  std::vector<std::pair<std::string, Unmodelled>> elements_;  // inside array elements, by match
};

}  // namespace emu
