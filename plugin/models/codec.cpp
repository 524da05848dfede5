#include "plugin/models/codec.h"

#include "sdk/common/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "plugin/i18n/i18n.h"
#include "plugin/models/json_reader.h"

namespace kt::models::detail {

namespace {

// Decoded storage charged per generic value: an element of an array, a member
// of an object (key and value), and the heap part of an array or object.
constexpr std::size_t kGenericElementCost = sizeof(JSON);
constexpr std::size_t kGenericMemberCost = sizeof(JSON::object_t::value_type) + 16;
constexpr std::size_t kGenericContainerCost = 64;

// Objects of a generic value up to this size look for a repeated key at each
// new member; larger ones are checked once, when they end.
constexpr std::size_t kLinearKeyCheck = 32;

// Decoded storage allowed per byte of text, and on top of that. A page of
// records takes about twice its text; this leaves room for lists of small
// values (a 16-byte generic value per 2-byte "0,") while a body of empty
// objects cannot turn into a list of kilobyte records.
constexpr int64_t kBudgetPerByte = 8;
constexpr int64_t kBudgetBase = int64_t{32} << 20;

// Floats go through the JSON serializer, so an error shows them as JSON would; a scalar that is
// not a number gives an empty text.
std::string NumberText(const Scalar& s) {
  switch (s.type) {
    case Scalar::Type::Int: return std::to_string(s.i);
    case Scalar::Type::Uint: return std::to_string(s.u);
    case Scalar::Type::Float: return JSON(s.d).dump();
    default: return std::string();
  }
}

// A short description of a value for error texts: its JSON type, plus the
// number itself for numbers.
std::string Describe(const Scalar& s) {
  // The content of a string is left out, so a long wrong value does not end up in the error text.
  switch (s.type) {
    case Scalar::Type::Null: return "null";
    case Scalar::Type::Bool: return "boolean";
    case Scalar::Type::String: return "string";
    default: return "number " + NumberText(s);
  }
}

// The library prefixes its messages with "[json.exception.parse_error.101] ".
std::string CleanReason(std::string reason) {
  if (!reason.empty() && reason.front() == '[') {
    if (auto end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
  }
  return reason;
}

using Members = std::vector<JSON::object_t::value_type>;

// Gives the object as the plain vector of pairs it derives from. Appending to that vector does not
// look for an existing key, so GenericKey and MergeRepeatedKeys have to keep the keys unique
// themselves.
Members& MembersOf(JSON& object) { return static_cast<Members&>(object.get_ref<JSON::object_t&>()); }

// Merges repeated keys of a large object as the library's own reader does:
// the member stays where its key first appeared and takes the last value.
void MergeRepeatedKeys(JSON& object) {
  Members& members = MembersOf(object);
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions, not members, so that document order survives. Equal keys are ordered by
  // position, which makes the first of a group the place to keep and the last one the value to
  // keep. For a:1, b:2, a:3 the order is 0, 2, 1; member 0 takes the value 3, member 2 is dropped,
  // and a:3, b:2 remains.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = members[a].first.compare(members[b].first);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<bool> drop(members.size(), false);
  bool any = false;
  for (std::size_t g = 0; g < order.size();) {
    std::size_t e = g + 1;
    while (e < order.size() && members[order[e]].first == members[order[g]].first) ++e;
    if (e - g > 1) {
      members[order[g]].second = std::move(members[order[e - 1]].second);
      for (std::size_t k = g + 1; k < e; ++k) drop[order[k]] = true;
      any = true;
    }
    g = e;
  }
  if (!any) return;
  Members kept;
  kept.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!drop[i]) kept.emplace_back(std::move(members[i]));
  }
  members.clear();
  for (auto& m : kept) members.emplace_back(std::move(m));
}

}  // namespace

// ============================================================================
// Decoder
// ============================================================================

Decoder::Decoder(int64_t budget, std::size_t maxDepth) : maxDepth_(maxDepth), budget_(budget) {}

Decoder::~Decoder() {
  // Only lists left open by an exception are still to close here. Running out
  // of memory while doing so must not end the process: a list that cannot
  // take its elements is left as it is and the next one is closed.
  while (open_ > 0) {
    try {
      CloseOpenFrames();
    } catch (...) {
    }
  }
}

// Closing runs from the innermost frame outwards because an inner list hands its elements to a
// list that may itself lie in an outer list's scratch storage. The frame is taken off before its
// close is called, so if that throws, the next attempt goes on with the frame below and the
// destructor's loop comes to an end.
void Decoder::CloseOpenFrames() {
  while (open_ > 0) {
    Frame& f = *frames_[--open_];
    if (f.kind == Frame::Kind::Typed && f.ops != nullptr && f.ops->close != nullptr) f.ops->close(f);
  }
}

// Events do not pop this frame: a container at the root pushes its own frame above it. Top
// therefore has a frame to return until Finish closes everything.
void Decoder::Start(const FrameOps* ops, void* target) { Push(ops, target); }

Frame& Decoder::Push(const FrameOps* ops, void* target) {
  if (open_ == frames_.size()) frames_.push_back(std::make_unique<Frame>());
  Frame& f = *frames_[open_++];
  f.kind = Frame::Kind::Typed;
  f.ops = ops;
  f.target = target;
  f.fields = nullptr;
  f.count = 0;
  f.exact = 0;
  f.field = -1;
  f.fieldExact = false;
  f.slot = nullptr;
  f.each = nullptr;
  return f;
}

// The count starts at 1 for the container that has just begun. For a skipped {"a":[1]} it goes 1,
// 2, 1, 0, and the frame is removed at 0.
void Decoder::PushSkip() {
  Frame& f = Push(nullptr, nullptr);
  f.kind = Frame::Kind::Skip;
  f.count = 1;
}

// One frame stands for the whole generic value, however deep it is; the containers inside it are
// tracked in generic_ alone. OnClose removes the frame when that list is empty again.
bool Decoder::PushGeneric(JSON& target, bool object) {
  if (!Charge(kGenericContainerCost)) return false;
  target = object ? JSON(JSON::value_t::object) : JSON(JSON::value_t::array);
  Frame& f = Push(nullptr, &target);
  f.kind = Frame::Kind::Generic;
  generic_.push_back(&target);
  genericMember_ = nullptr;
  return true;
}

bool Decoder::TypeError(std::string_view expected, const Scalar& found) {
  failure_ = Failure::Type;
  expected_ = expected;
  found_ = Describe(found);
  return false;
}

bool Decoder::TypeError(std::string_view expected, bool foundObject) {
  failure_ = Failure::Type;
  expected_ = expected;
  found_ = foundObject ? "object" : "array";
  return false;
}

bool Decoder::RangeError(std::string_view expected, const Scalar& found) {
  failure_ = Failure::Range;
  expected_ = expected;
  found_ = NumberText(found);
  return false;
}

bool Decoder::TimeError(std::string reason) {
  failure_ = Failure::Time;
  found_ = std::move(reason);
  return false;
}

// The false returned here travels through the reader to Fail, which passes it on to the parser and
// so ends the parse.
bool Decoder::OverBudget() {
  overBudget_ = true;
  return false;
}

bool Decoder::Fail() {
  // The budget stops the parse at once; so that nothing more is allocated.
  if (overBudget_) return false;
  // Returning true after this keeps the parser scanning for syntax errors. The path must be built
  // now, while the frames still show where the value was; generic and skipped containers add
  // nothing to it.
  failed_ = true;
  path_.clear();
  for (std::size_t i = 0; i < open_; ++i) {
    const Frame& f = *frames_[i];
    if (f.kind == Frame::Kind::Typed) f.ops->path(f, path_);
  }
  return true;
}

// An array grows by one charged element. In an object the place was already made and charged by
// GenericKey, which relies on the parser sending a key before each value.
JSON* Decoder::GenericSlot() {
  JSON& container = *generic_.back();
  if (container.is_array()) {
    if (!Charge(kGenericElementCost)) return nullptr;
    return &container.get_ref<JSON::array_t&>().emplace_back();
  }
  return genericMember_;
}

// Repeated keys are charged as well. From 32 members on, a new key is appended unchecked, which
// keeps large objects from costing a full search per member; GenericClose then removes the
// repeats.
bool Decoder::GenericKey(const std::string& k) {
  if (!Charge(kGenericMemberCost)) return false;
  Members& members = MembersOf(*generic_.back());
  if (members.size() < kLinearKeyCheck) {
    for (auto& m : members) {
      if (m.first == k) {
        genericMember_ = &m.second;
        *genericMember_ = nullptr;
        return true;
      }
    }
  }
  genericMember_ = &members.emplace_back(k, nullptr).second;
  return true;
}

bool Decoder::GenericScalar(const Scalar& s) {
  JSON* slot = GenericSlot();
  if (slot == nullptr) return false;
  return ReadScalar(*this, *slot, s);
}

bool Decoder::GenericOpen(bool object) {
  JSON* slot = GenericSlot();
  if (slot == nullptr || !Charge(kGenericContainerCost)) return false;
  *slot = object ? JSON(JSON::value_t::object) : JSON(JSON::value_t::array);
  // The pointer stays valid while the new container is open, because its parent can only grow
  // again after the container has closed.
  generic_.push_back(slot);
  return true;
}

void Decoder::GenericClose(bool object) {
  JSON& done = *generic_.back();
  // This test must agree with the one in GenericKey: with exactly 32 members each key was checked
  // on arrival, while a 33rd went in unchecked.
  if (object && done.size() > kLinearKeyCheck) MergeRepeatedKeys(done);
  generic_.pop_back();
  genericMember_ = nullptr;
}

// Readers return false on failure, but the parser would stop on that, so Fail decides what the
// parser gets. After a failure the frames no longer follow the text, hence events must not reach
// them.
bool Decoder::OnScalar(const Scalar& s) {
  if (failed_) return true;
  Frame& top = Top();
  switch (top.kind) {
    case Frame::Kind::Skip: return true;
    case Frame::Kind::Generic: return GenericScalar(s) || Fail();
    case Frame::Kind::Typed: break;
  }
  return top.ops->scalar(*this, top, s) || Fail();
}

bool Decoder::OnOpen(bool object) {
  // Depth is counted before the test for an earlier failure, so the limit also holds for text that
  // is only being scanned. With a limit of 3, the fourth nested container stops the parse.
  if (++depth_ > maxDepth_) {
    tooDeep_ = true;
    return false;
  }
  if (failed_) return true;
  Frame& top = Top();
  switch (top.kind) {
    case Frame::Kind::Skip: ++top.count; return true;
    case Frame::Kind::Generic: return GenericOpen(object) || Fail();
    case Frame::Kind::Typed: break;
  }
  return top.ops->open(*this, top, object) || Fail();
}

bool Decoder::OnClose(bool object) {
  --depth_;
  if (failed_) return true;
  Frame& top = Top();
  switch (top.kind) {
    case Frame::Kind::Skip:
      if (--top.count == 0) --open_;
      return true;
    case Frame::Kind::Generic:
      GenericClose(object);
      if (generic_.empty()) --open_;
      return true;
    case Frame::Kind::Typed: break;
  }
  // The frame is still on the stack here because its close function needs its target and slot.
  if (top.ops->close != nullptr) top.ops->close(top);
  --open_;
  return true;
}

bool Decoder::null() { return OnScalar(Scalar{}); }

bool Decoder::boolean(bool v) {
  Scalar s;
  s.type = Scalar::Type::Bool;
  s.b = v;
  return OnScalar(s);
}

bool Decoder::number_integer(int64_t v) {
  Scalar s;
  s.type = Scalar::Type::Int;
  s.i = v;
  return OnScalar(s);
}

bool Decoder::number_unsigned(uint64_t v) {
  Scalar s;
  s.type = Scalar::Type::Uint;
  s.u = v;
  return OnScalar(s);
}

bool Decoder::number_float(double v, const std::string&) {
  Scalar s;
  s.type = Scalar::Type::Float;
  s.d = v;
  return OnScalar(s);
}

bool Decoder::string(const std::string& v) {
  Scalar s;
  s.type = Scalar::Type::String;
  // The scalar only borrows the parser's string for this call; a reader that keeps the text has to
  // copy it.
  s.s = &v;
  return OnScalar(s);
}

// Binary values do not occur in JSON text.
bool Decoder::binary(const JSON::binary_t&) { return OnScalar(Scalar{}); }

bool Decoder::start_object(std::size_t) { return OnOpen(true); }

bool Decoder::start_array(std::size_t) { return OnOpen(false); }

bool Decoder::end_object() { return OnClose(true); }

bool Decoder::end_array() { return OnClose(false); }

bool Decoder::key(const std::string& k) {
  if (failed_) return true;
  Frame& top = Top();
  switch (top.kind) {
    case Frame::Kind::Skip: return true;
    case Frame::Kind::Generic: return GenericKey(k) || Fail();
    case Frame::Kind::Typed: break;
  }
  return top.ops->key(*this, top, k) || Fail();
}

sdk::Status Decoder::Finish(bool parsed, std::string_view root) {
  // Done before any outcome is chosen, so lists hold what was read even when an error is returned.
  CloseOpenFrames();
  // Too much depth and a spent budget both make the parser return false, so they are tested before
  // the syntax error they would otherwise be taken for.
  if (tooDeep_) {
    return sdk::Fail(kt::i18n::T("invalid JSON: nested deeper than {{.Limit}} levels",
                                 {{"Limit", std::to_string(maxDepth_)}}));
  }
  if (overBudget_) return sdk::Fail(kt::i18n::T("the JSON text is too large to hold in memory"));
  if (!parsed) {
    std::string reason = parseReason_.empty() ? std::string("syntax error") : CleanReason(parseReason_);
    return sdk::Fail(kt::i18n::T("invalid JSON: {{.Reason}}", {{"Reason", reason}}));
  }
  if (!failed_) return {};
  // For the tags ["a", "b", 5] of a catalog the path is "Catalog.tags[2]", with "string" expected
  // and "number 5" found.
  const std::string path = std::string(root) + path_;
  switch (failure_) {
    case Failure::Range:
      return sdk::Fail(kt::i18n::T("cannot read {{.Path}}: the number {{.Value}} does not fit {{.Expected}}",
                                   {{"Path", path}, {"Value", found_}, {"Expected", expected_}}));
    case Failure::Time:
      return sdk::Fail(kt::i18n::T("cannot read {{.Path}}: {{.Reason}}", {{"Path", path}, {"Reason", found_}}));
    case Failure::Type: break;
  }
  return sdk::Fail(kt::i18n::T("cannot read {{.Path}}: expected {{.Expected}}, found {{.Found}}",
                               {{"Path", path}, {"Expected", expected_}, {"Found", found_}}));
}

int64_t BudgetFor(std::size_t size) {
  // The size is capped at 2^40 so that the multiplication cannot overflow. A text of 1,000 bytes
  // gets 33,554,432 + 8,000 = 33,562,432 bytes.
  const auto n = static_cast<int64_t>(std::min<std::size_t>(size, std::size_t{1} << 40));
  return kBudgetBase + kBudgetPerByte * n;
}

bool ParseInto(Decoder& d, std::string_view text, bool allowTrailing) {
  return SaxParse(text, d, /*strict=*/!allowTrailing);
}

void Decoder::AllowMore(std::size_t textBytes) {
  // A negative budget means no limit; adding to it could turn it into a small real one.
  if (budget_ < 0) return;
  const auto n = static_cast<int64_t>(std::min<std::size_t>(textBytes, std::size_t{1} << 40));
  budget_ += kBudgetPerByte * n;
}

bool ParseInto(Decoder& d, TextSource& source) {
  return SaxParse(source, &d, d);
}

namespace {

// Sends the events a parser would send for the same document. The recursion is bounded by the
// decoder's depth limit, since a start event past it returns false and each level passes that on.
bool Replay(Decoder& d, const JSON& v) {
  switch (v.type()) {
    case JSON::value_t::boolean: return d.boolean(v.get<bool>());
    case JSON::value_t::number_integer: return d.number_integer(v.get<int64_t>());
    case JSON::value_t::number_unsigned: return d.number_unsigned(v.get<uint64_t>());
    case JSON::value_t::number_float: return d.number_float(v.get<double>(), std::string());
    case JSON::value_t::string: return d.string(v.get_ref<const std::string&>());
    case JSON::value_t::array:
      if (!d.start_array(v.size())) return false;
      for (const auto& item : v) {
        if (!Replay(d, item)) return false;
      }
      return d.end_array();
    case JSON::value_t::object:
      if (!d.start_object(v.size())) return false;
      for (const auto& [k, item] : v.items()) {
        if (!d.key(k) || !Replay(d, item)) return false;
      }
      return d.end_object();
    default: return d.null();
  }
}

}  // namespace

bool ReplayInto(Decoder& d, const JSON& doc) { return Replay(d, doc); }

JSON TextToJSON(std::string_view text) {
  JSON out;
  Decoder d(-1, std::numeric_limits<std::size_t>::max());
  // Finish is not called and the parse result is dropped, so a caller learns nothing of a failure;
  // the text must be one that a Writer produced.
  d.Start(&RootOps<JSON>::kOps, &out);
  (void)ParseInto(d, text, false);
  return out;
}

// ============================================================================
// Scalar readers
// ============================================================================

bool EqualFold(std::string_view key, std::string_view fieldKey) {
  // Two indexes are needed because a folded character takes two or three bytes in the key but one
  // in the field's key: "tag" followed by the long s is five bytes and matches "tags". Only the
  // first argument may hold such characters.
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < fieldKey.size()) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    char want = fieldKey[j];
    if (want >= 'A' && want <= 'Z') want = static_cast<char>(want - 'A' + 'a');
    if (c < 0x80) {
      char got = static_cast<char>(c);
      if (got >= 'A' && got <= 'Z') got = static_cast<char>(got - 'A' + 'a');
      if (got != want) return false;
      ++i;
    } else if (want == 'k' && key.substr(i, 3) == "\xE2\x84\xAA") {  // KELVIN SIGN
      i += 3;
    } else if (want == 's' && key.substr(i, 2) == "\xC5\xBF") {  // LATIN SMALL LETTER LONG S
      i += 2;
    } else {
      return false;
    }
    ++j;
  }
  return i == key.size() && j == fieldKey.size();
}

bool ReadScalar(Decoder& d, std::string& out, const Scalar& s) {
  if (s.type == Scalar::Type::String) {
    out = *s.s;
    return true;
  }
  // A record skips null members before calling a reader, so this case serves list elements, map
  // values and a null document: ["a", null] gives "a" and an empty text.
  if (s.IsNull()) {
    out.clear();
    return true;
  }
  return d.TypeError("string", s);
}

bool ReadScalar(Decoder& d, bool& out, const Scalar& s) {
  if (s.type == Scalar::Type::Bool) {
    out = s.b;
    return true;
  }
  if (s.IsNull()) {
    out = false;
    return true;
  }
  return d.TypeError("boolean", s);
}

bool ReadScalar(Decoder& d, int64_t& out, const Scalar& s) {
  switch (s.type) {
    case Scalar::Type::Int: out = s.i; return true;
    // The parser reports integers without a minus sign as unsigned, so ordinary positive values
    // arrive here. 9223372036854775807 still fits; one more is a range error.
    case Scalar::Type::Uint:
      if (s.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return d.RangeError("int64", s);
      out = static_cast<int64_t>(s.u);
      return true;
    case Scalar::Type::Null: out = 0; return true;
    // Floats end here too, so 1.0 is refused as an integer even though it has no fraction.
    default: return d.TypeError("integer", s);
  }
}

bool ReadScalar(Decoder& d, int32_t& out, const Scalar& s) {
  int64_t wide = 0;
  if (!ReadScalar(d, wide, s)) {
    // The wide reader has already recorded a failure against int64; this replaces it, so the error
    // names the type the field really has.
    if (s.type == Scalar::Type::Uint) return d.RangeError("int32", s);
    return false;
  }
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    return d.RangeError("int32", s);
  }
  out = static_cast<int32_t>(wide);
  return true;
}

bool ReadScalar(Decoder& d, Time& out, const Scalar& s) {
  if (s.IsNull()) {
    out = Time();
    return true;
  }
  if (s.type != Scalar::Type::String) return d.TypeError("string", s);
  auto t = Time::Parse(*s.s);
  if (!t) return d.TimeError(t.error().message);
  out = *t;
  return true;
}

bool ReadScalar(Decoder&, JSON& out, const Scalar& s) {
  switch (s.type) {
    case Scalar::Type::Null: out = nullptr; break;
    case Scalar::Type::Bool: out = s.b; break;
    case Scalar::Type::Int: out = s.i; break;
    case Scalar::Type::Uint: out = s.u; break;
    case Scalar::Type::Float: out = s.d; break;
    case Scalar::Type::String: out = *s.s; break;
  }
  return true;
}

// A container where a scalar belongs is refused with the same expected type as in the scalar
// readers. Only the generic JSON target accepts one.
bool ReadOpen(Decoder& d, std::string&, bool object) { return d.TypeError("string", object); }
bool ReadOpen(Decoder& d, bool&, bool object) { return d.TypeError("boolean", object); }
bool ReadOpen(Decoder& d, int64_t&, bool object) { return d.TypeError("integer", object); }
bool ReadOpen(Decoder& d, int32_t&, bool object) { return d.TypeError("integer", object); }
bool ReadOpen(Decoder& d, Time&, bool object) { return d.TypeError("string", object); }
bool ReadOpen(Decoder& d, JSON& out, bool object) { return d.PushGeneric(out, object); }

// ============================================================================
// Writer
// ============================================================================

void Writer::String(std::string_view s) {
  // Invalid UTF-8: the library's serializer writes the replacement characters.
  if (!sdk::json::AppendQuotedUTF8(out_, s, lineSeparators_)) Fallback(JSON(std::string(s)));
}

void Writer::Int(int64_t v) {
  // The longest values, -9223372036854775808 and the largest unsigned one, take 20 characters. The
  // result has no terminating zero, so its length comes from the returned pointer.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void Writer::Fallback(const JSON& v) { out_ += lineSeparators_ ? sdk::json::Dump(v) : Dump(v); }

void Writer::Generic(const JSON& v) {
  switch (v.type()) {
    case JSON::value_t::null: Null(); return;
    case JSON::value_t::boolean: Bool(v.get<bool>()); return;
    case JSON::value_t::number_integer: Int(v.get<int64_t>()); return;
    case JSON::value_t::number_unsigned: {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>());
      out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
      return;
    }
    case JSON::value_t::string: String(v.get_ref<const std::string&>()); return;
    case JSON::value_t::array: {
      Open('[');
      // An empty array leaves this flag true, and Close then adds no line break, so it is written
      // as [] at any indent.
      bool first = true;
      for (const auto& item : v) {
        Item(first);
        Generic(item);
      }
      Close(first, ']');
      return;
    }
    case JSON::value_t::object: {
      const auto& members = v.get_ref<const JSON::object_t&>();
      // Pointers are sorted, leaving the members and their order in the value untouched. Objects
      // whose keys are already ascending, compared byte by byte, skip the sort.
      std::vector<const JSON::object_t::value_type*> order;
      order.reserve(members.size());
      for (const auto& m : members) order.push_back(&m);
      auto byKey = [](const auto* a, const auto* b) { return a->first < b->first; };
      if (!std::is_sorted(order.begin(), order.end(), byKey)) std::sort(order.begin(), order.end(), byKey);
      Open('{');
      bool first = true;
      for (const auto* m : order) {
        Item(first);
        Key(m->first);
        Generic(m->second);
      }
      Close(first, '}');
      return;
    }
    // Floats take this path, so their digits are the ones Dump chooses.
    default: Fallback(v); return;
  }
}

void Writer::Time(const models::Time& t) {
  // The time is appended to a string first because the sink may only be counting bytes and then
  // has no string to offer. The text goes between the quotes without escaping.
  scratch_.clear();
  t.AppendTo(scratch_);
  out_ += '"';
  out_ += scratch_;
  out_ += '"';
}

}  // namespace kt::models::detail
