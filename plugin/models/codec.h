// Internal machinery of the record readers and writers: a table of fields per
// record (key, how to read it, when to leave it out, how to write it), and the
// reading and writing of the value kinds that fields have. Only the record
// sources include this header.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/models/json.h"
#include "plugin/models/time.h"
#include "sdk/common/error.h"

namespace kt::models::detail {

// Collects the first decoding failure and the path to it (built while the
// recursive readers unwind).
class Reader {
 public:
  bool TypeError(std::string_view expected, const JSON& found);
  bool RangeError(std::string_view expected, const JSON& found);
  bool TimeError(std::string reason);
  void AddKey(std::string_view key);
  void AddIndex(std::size_t index);
  sdk::Error TakeError(std::string_view root);

 private:
  enum class Kind { Type, Range, Time };
  Kind kind_ = Kind::Type;
  std::string expected_;
  std::string found_;
  std::vector<std::string> path_;  // innermost first
};

// Tag that lets argument-dependent lookup find the writers of this namespace.
struct Writer {};

template <class R>
struct FieldDef {
  std::string_view key;
  bool (*read)(Reader&, JSON&, R&);
  bool (*empty)(const R&);  // null: always written
  JSON (*write)(const R&);
};

// Index of the field whose key equals `key` exactly, or -1.
template <class R>
int FindExact(std::span<const FieldDef<R>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key.size() == key.size() && fields[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// Whether `key` equals `fieldKey` apart from letter case (Unicode simple case
// folding; only the Kelvin sign and the long s fold onto ASCII letters).
bool EqualFold(std::string_view key, std::string_view fieldKey);

template <class R>
int FindFolded(std::span<const FieldDef<R>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EqualFold(key, fields[i].key)) return static_cast<int>(i);
  }
  return -1;
}

// Reads the members of an object into `out`: a member whose key names a field
// exactly wins over one that names it in another letter case; unknown members
// and null members are skipped.
template <class R>
bool ReadRecord(Reader& rd, JSON& in, R& out, std::span<const FieldDef<R>> fields) {
  if (in.is_null()) return true;
  if (!in.is_object()) return rd.TypeError("object", in);
  uint64_t exact = 0;  // fields set by an exact key
  for (auto& member : in.get_ref<JSON::object_t&>()) {
    JSON& value = member.second;
    if (value.is_null()) continue;
    const std::string& key = member.first;
    int idx = FindExact(fields, key);
    if (idx >= 0) {
      exact |= uint64_t{1} << idx;
    } else {
      idx = FindFolded(fields, key);
      if (idx < 0 || (exact & (uint64_t{1} << idx)) != 0) continue;
    }
    if (!fields[static_cast<std::size_t>(idx)].read(rd, value, out)) {
      rd.AddKey(key);
      return false;
    }
  }
  return true;
}

template <class R>
JSON WriteRecord(const R& in, std::span<const FieldDef<R>> fields) {
  JSON out = JSON::object();
  // Keys of a record are distinct, so members go straight into the vector
  // under the ordered map instead of through its duplicate search.
  auto& members = static_cast<std::vector<JSON::object_t::value_type>&>(out.get_ref<JSON::object_t&>());
  std::size_t n = 0;
  for (const auto& f : fields) n += f.empty == nullptr || !f.empty(in);
  members.reserve(n);
  for (const auto& f : fields) {
    if (f.empty != nullptr && f.empty(in)) continue;
    members.emplace_back(std::string(f.key), f.write(in));
  }
  return out;
}

// ---- Reading values ----

bool ReadValue(Reader& rd, JSON& in, std::string& out);
bool ReadValue(Reader& rd, JSON& in, bool& out);
bool ReadValue(Reader& rd, JSON& in, int64_t& out);
bool ReadValue(Reader& rd, JSON& in, int32_t& out);
bool ReadValue(Reader& rd, JSON& in, Time& out);
bool ReadValue(Reader& rd, JSON& in, JSON& out);

template <class T>
bool ReadValue(Reader& rd, JSON& in, std::optional<T>& out) {
  if (in.is_null()) {
    out.reset();
    return true;
  }
  return ReadValue(rd, in, out.emplace());
}

template <class T>
bool ReadValue(Reader& rd, JSON& in, Ref<T>& out) {
  if (in.is_null()) {
    out.reset();
    return true;
  }
  return ReadValue(rd, in, out.emplace());
}

template <class T>
bool ReadList(Reader& rd, JSON& in, std::vector<T>& out) {
  if (!in.is_array()) return rd.TypeError("array", in);
  auto& items = in.get_ref<JSON::array_t&>();
  out.clear();
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!ReadValue(rd, items[i], out.emplace_back())) {
      rd.AddIndex(i);
      return false;
    }
  }
  return true;
}

template <class T>
bool ReadValue(Reader& rd, JSON& in, std::vector<T>& out) {
  if (in.is_null()) {
    out.clear();
    return true;
  }
  return ReadList(rd, in, out);
}

template <class T>
bool ReadValue(Reader& rd, JSON& in, NullableList<T>& out) {
  if (in.is_null()) {
    out = NullableList<T>();
    return true;
  }
  out.SetGiven();
  return ReadList(rd, in, static_cast<std::vector<T>&>(out));
}

template <class V>
bool ReadMap(Reader& rd, JSON& in, std::map<std::string, V>& out) {
  if (!in.is_object()) return rd.TypeError("object", in);
  out.clear();
  for (auto& member : in.get_ref<JSON::object_t&>()) {
    if (!ReadValue(rd, member.second, out[member.first])) {
      rd.AddKey(member.first);
      return false;
    }
  }
  return true;
}

template <class V>
bool ReadValue(Reader& rd, JSON& in, std::map<std::string, V>& out) {
  if (in.is_null()) {
    out.clear();
    return true;
  }
  return ReadMap(rd, in, out);
}

template <class V>
bool ReadValue(Reader& rd, JSON& in, NullableMap<V>& out) {
  if (in.is_null()) {
    out = NullableMap<V>();
    return true;
  }
  out.SetGiven();
  return ReadMap(rd, in, static_cast<std::map<std::string, V>&>(out));
}

// ---- Emptiness, for fields left out when empty ----

inline bool IsEmpty(const std::string& v) { return v.empty(); }
inline bool IsEmpty(bool v) { return !v; }
inline bool IsEmpty(int64_t v) { return v == 0; }
inline bool IsEmpty(int32_t v) { return v == 0; }
inline bool IsEmpty(const JSON& v) { return v.is_null(); }
template <class T>
bool IsEmpty(const std::vector<T>& v) {
  return v.empty();
}
template <class K, class V>
bool IsEmpty(const std::map<K, V>& v) {
  return v.empty();
}
template <class T>
bool IsEmpty(const std::optional<T>& v) {
  return !v.has_value();
}
template <class T>
bool IsEmpty(const Ref<T>& v) {
  return !v;
}

// ---- Writing values ----

inline JSON WriteValue(Writer, const std::string& v) { return JSON(v); }
inline JSON WriteValue(Writer, bool v) { return JSON(v); }
inline JSON WriteValue(Writer, int64_t v) { return JSON(v); }
inline JSON WriteValue(Writer, int32_t v) { return JSON(v); }
inline JSON WriteValue(Writer, const Time& v) { return JSON(v.Format()); }
inline JSON WriteValue(Writer, const JSON& v) { return SortedCopy(v); }

template <class T>
JSON WriteValue(Writer w, const std::optional<T>& v) {
  return v ? WriteValue(w, *v) : JSON();
}

template <class T>
JSON WriteValue(Writer w, const Ref<T>& v) {
  return v ? WriteValue(w, *v) : JSON();
}

template <class T>
JSON WriteValue(Writer w, const std::vector<T>& v) {
  JSON out = JSON::array();
  auto& items = out.get_ref<JSON::array_t&>();
  items.reserve(v.size());
  for (const auto& item : v) items.push_back(WriteValue(w, item));
  return out;
}

template <class T>
JSON WriteValue(Writer w, const NullableList<T>& v) {
  return v.IsNull() ? JSON() : WriteValue(w, static_cast<const std::vector<T>&>(v));
}

template <class V>
JSON WriteValue(Writer w, const std::map<std::string, V>& v) {
  JSON out = JSON::object();
  // A std::map is already in ascending byte order of its keys.
  auto& members = static_cast<std::vector<JSON::object_t::value_type>&>(out.get_ref<JSON::object_t&>());
  members.reserve(v.size());
  for (const auto& [key, value] : v) members.emplace_back(key, WriteValue(w, value));
  return out;
}

template <class V>
JSON WriteValue(Writer w, const NullableMap<V>& v) {
  return v.IsNull() ? JSON() : WriteValue(w, static_cast<const std::map<std::string, V>&>(v));
}

// Decodes a whole document into a fresh record; never throws.
template <class T>
sdk::Status DecodeRoot(JSON& doc, T& out, std::string_view name) {
  try {
    out = T{};
    Reader rd;
    if (ReadValue(rd, doc, out)) return {};
    return std::unexpected(rd.TakeError(name));
  } catch (const std::exception& e) {
    return sdk::Fail(e.what());
  }
}

}  // namespace kt::models::detail

// A field that is always written.
#define KT_FIELD(R, KEY, MEMBER)                                                                          \
  ::kt::models::detail::FieldDef<R> {                                                                     \
    KEY, [](::kt::models::detail::Reader& rd, ::kt::models::JSON& v, R& r) { return ReadValue(rd, v, r.MEMBER); }, \
        nullptr, [](const R& r) { return WriteValue(::kt::models::detail::Writer{}, r.MEMBER); }           \
  }

// A field that is left out when empty (empty text, list or map, false, 0, or
// an absent optional member or JSON value).
#define KT_FIELD_OMITEMPTY(R, KEY, MEMBER)                                                                \
  ::kt::models::detail::FieldDef<R> {                                                                     \
    KEY, [](::kt::models::detail::Reader& rd, ::kt::models::JSON& v, R& r) { return ReadValue(rd, v, r.MEMBER); }, \
        [](const R& r) { return ::kt::models::detail::IsEmpty(r.MEMBER); },                               \
        [](const R& r) { return WriteValue(::kt::models::detail::Writer{}, r.MEMBER); }                   \
  }

// Defines the readers and writers of a record from its field table, and its
// public Decode and ToJSON. Used inside namespace kt::models.
#define KT_MODELS_DEFINE_RECORD(Type, Fields)                                                             \
  namespace detail {                                                                                      \
  static_assert(std::size(Fields) <= 64, "a record has at most 64 fields");                               \
  bool ReadValue(Reader& rd, JSON& in, Type& out) {                                                       \
    return ReadRecord(rd, in, out, std::span<const FieldDef<Type>>(Fields));                              \
  }                                                                                                       \
  JSON WriteValue(Writer, const Type& in) { return WriteRecord(in, std::span<const FieldDef<Type>>(Fields)); } \
  }                                                                                                       \
  sdk::Status Decode(JSON& doc, Type& out) { return detail::DecodeRoot(doc, out, #Type); }               \
  JSON ToJSON(const Type& in) { return detail::WriteValue(detail::Writer{}, in); }
