// JSON building blocks shared by every catalog record: the generic value type,
// lists and maps that remember whether they were given at all, a nullable
// owning reference, parsing with a nesting limit, and the dump that escapes
// <, > and &.
#pragma once

#include <cstddef>
#include <map>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/common/error.h"

namespace kt::models {

// Any JSON value, carried as it came. Objects keep their members in the order
// they were added; writers sort them (see Dump and the record writers).
using JSON = nlohmann::ordered_json;

// "map text to JSON value": written with its keys in ascending byte order.
using JSONMap = std::map<std::string, JSON>;

// Locale -> translated text.
using I18n = std::map<std::string, std::string>;

// A list that is written as `null` when it was never given and is empty, and as
// an array otherwise (an empty array read from a body stays an empty array).
template <class T>
class NullableList : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  NullableList(std::vector<T> items) : std::vector<T>(std::move(items)), given(true) {}

  bool IsNull() const { return !given && this->empty(); }
  // Marks the list as given (an empty list is then written as []).
  void SetGiven(bool g = true) { given = g; }

  bool operator==(const NullableList& o) const {
    return IsNull() == o.IsNull() && static_cast<const std::vector<T>&>(*this) == static_cast<const std::vector<T>&>(o);
  }

 private:
  bool given = false;
};

// A map with the same null/empty distinction as NullableList.
template <class V>
class NullableMap : public std::map<std::string, V> {
 public:
  using std::map<std::string, V>::map;

  bool IsNull() const { return !given && this->empty(); }
  void SetGiven(bool g = true) { given = g; }

  bool operator==(const NullableMap& o) const {
    return IsNull() == o.IsNull() && static_cast<const std::map<std::string, V>&>(*this) ==
                                      static_cast<const std::map<std::string, V>&>(o);
  }

 private:
  bool given = false;
};

// A nullable reference that owns its target and copies it deeply, for records
// that refer to records of their own type.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Ref(const Ref& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Ref(Ref&&) noexcept = default;
  Ref& operator=(const Ref& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Ref& operator=(Ref&&) noexcept = default;
  ~Ref() = default;

  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  T* get() const { return p_.get(); }
  T& emplace() {
    p_ = std::make_unique<T>();
    return *p_;
  }
  void reset() { p_.reset(); }

  bool operator==(const Ref& o) const {
    if (!p_ || !o.p_) return !p_ && !o.p_;
    return *p_ == *o.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

// Deepest nesting of arrays and objects that ParseJSON accepts.
inline constexpr std::size_t kMaxJSONDepth = 512;

// Parses one JSON document. With allowTrailing, anything after the first
// complete value is ignored (as a stream decoder does); otherwise it is an
// error. A document whose values would take more than a small multiple of the
// text's size in memory is refused. Never throws.
sdk::Result<JSON> ParseJSON(std::string_view text, bool allowTrailing = false);

// Serialises a value: compact when indent is negative, else with that many
// blanks per level. Object members stay in their order; the characters <, >
// and & are written as \u003c, \u003e and \u0026; invalid UTF-8 in texts is
// replaced by U+FFFD. Never throws.
std::string Dump(const JSON& value, int indent = -1);

// JSON text that arrives in pieces, pulled by a decoder as it needs them.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // The next piece of the text (never empty); empty once the text has ended.
  virtual std::string_view Next() = 0;
};

}  // namespace kt::models

// Declares the JSON form of one record: Decode fills a fresh record from a
// parsed document, DecodeJSONText straight from JSON text (without building
// the document), DecodeJSONStream the same from text that arrives in pieces
// (anything after the first complete value is ignored), EncodeJSONText writes it as JSON text with the members in the
// record's order (see Dump for indent), EncodeJSONTo writes the same to a
// stream as it goes, in the form of sdk::json::Dump of ToJSON (U+2028 and
// U+2029 escaped too) without building either, ToJSON gives the same as a
// generic value, and to_json lets nlohmann convert records and containers of
// records.
#define KT_MODELS_DECLARE_CODEC(Type)                                                            \
  sdk::Status Decode(::kt::models::JSON& doc, Type& out);                                        \
  sdk::Status DecodeJSONText(std::string_view text, Type& out, bool allowTrailing);              \
  sdk::Status DecodeJSONStream(::kt::models::TextSource& source, Type& out);                     \
  std::string EncodeJSONText(const Type& in, int indent);                                        \
  void EncodeJSONTo(std::ostream& out, const Type& in, int indent);                              \
  ::kt::models::JSON ToJSON(const Type& in);                                                     \
  inline void to_json(::kt::models::JSON& j, const Type& in) {                                   \
    j = ToJSON(in);                                                                              \
  }

namespace kt::models {

// Decodes JSON text into a T as it is parsed: no document of the whole text
// is built, and the decoded values may take at most a small multiple of the
// text's size. With allowTrailing, anything after the first complete value is
// ignored.
template <class T>
sdk::Result<T> FromJSONText(std::string_view body, bool allowTrailing = false) {
  T out;
  if (auto st = DecodeJSONText(body, out, allowTrailing); !st) return std::unexpected(std::move(st.error()));
  return out;
}

// Writes a record as JSON text (see Dump for indent).
template <class T>
std::string ToJSONText(const T& record, int indent = -1) {
  return EncodeJSONText(record, indent);
}

}  // namespace kt::models
