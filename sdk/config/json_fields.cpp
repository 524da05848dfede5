#include "sdk/config/json_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "sdk/i18n/i18n.h"

namespace sdk::config {

using nlohmann::json;

// Builds the full path for messages: prefix "PluginRepos[1]" and key "Name" give
// "PluginRepos[1].Name".
std::string FieldReader::Name(const char* key) const { return prefix_.empty() ? key : prefix_ + "." + key; }

void FieldReader::TypeError(const char* key, const char* type) {
  if (err_) return;
  err_ = Error(sdk::i18n::English("the value of \"{{.Key}}\" must be of type {{.Type}}",
                            {{"Key", Name(key)}, {"Type", type}}));
}

// Gives null after an earlier error, for a non-object, for an absent key and for an explicit JSON
// null. Callers then leave their output alone, so defaults set beforehand survive.
const json* FieldReader::Find(const char* key) {
  if (err_ || !obj_.is_object()) return nullptr;
  auto it = obj_.find(key);
  if (it == obj_.end() || it->is_null()) return nullptr;
  return &*it;
}

FieldReader& FieldReader::String(const char* key, std::string& out) {
  if (const json* v = Find(key)) {
    if (v->is_string())
      out = v->get<std::string>();
    else
      TypeError(key, "string");
  }
  return *this;
}

FieldReader& FieldReader::Bool(const char* key, bool& out) {
  if (const json* v = Find(key)) {
    // No conversion is attempted: 1 or "true" is a type error, and the output keeps its value.
    if (v->is_boolean())
      out = v->get<bool>();
    else
      TypeError(key, "boolean");
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int64_t& out, int64_t min, int64_t max) {
  if (const json* v = Find(key)) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so both
    // kinds must be handled.
    if (v->is_number_unsigned()) {
      uint64_t u = v->get<uint64_t>();
      // The sign of max is tested first, since a negative max cast to unsigned would become a huge
      // bound and let large values through.
      if (max >= 0 && u <= static_cast<uint64_t>(max)) {
        out = static_cast<int64_t>(u);
        return *this;
      }
    } else if (v->is_number_integer()) {
      int64_t i = v->get<int64_t>();
      if (i >= min && i <= max) {
        out = i;
        return *this;
      }
    }
    // Reached by fractions, strings and out-of-range integers alike. For the int overload,
    // 3000000000 exceeds 2147483647 and ends here.
    TypeError(key, "integer");
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int& out) {
  // Starts from the current value, so an absent key writes the same number back.
  int64_t wide = out;
  Int(key, wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!err_) out = static_cast<int>(wide);
  return *this;
}

FieldReader& FieldReader::Uint(const char* key, uint64_t& out) {
  if (const json* v = Find(key)) {
    // The parser yields unsigned for non-negative numbers; the signed case below covers documents
    // built in code from signed integers. -1 fails both tests.
    if (v->is_number_unsigned())
      out = v->get<uint64_t>();
    else if (v->is_number_integer() && v->get<int64_t>() >= 0)
      out = static_cast<uint64_t>(v->get<int64_t>());
    else
      TypeError(key, "unsigned integer");
  }
  return *this;
}

FieldReader& FieldReader::Object(const char* key, const std::function<void(FieldReader&)>& fn) {
  if (const json* v = Find(key)) {
    if (!v->is_object()) {
      TypeError(key, "object");
      return *this;
    }
    FieldReader inner(*v, Name(key));
    fn(inner);
    // The inner error already carries the full path, so it is taken over unchanged.
    if (auto r = inner.Done(); !r) err_ = r.error();
  }
  return *this;
}

FieldReader& FieldReader::Array(const char* key,
                                const std::function<void(const json&, FieldReader&)>& fn,
                                const std::function<void()>& onNull) {
  // Find is not used because it treats null like an absent key. Here an explicit null calls
  // onNull, if one was given, while an absent key does nothing.
  if (err_ || !obj_.is_object()) return *this;
  auto it = obj_.find(key);
  if (it == obj_.end()) return *this;
  if (it->is_null()) {
    if (onNull) onNull();
    return *this;
  }
  if (!it->is_array()) {
    TypeError(key, "array");
    return *this;
  }
  std::size_t i = 0;
  for (const auto& e : *it) {
    std::string name = Name(key) + "[" + std::to_string(i++) + "]";
    // A null element is let through: its reader finds no fields, so fn runs with its outputs
    // untouched. Other non-objects stop the loop, though fn has already run for the elements
    // before them.
    if (!e.is_object() && !e.is_null()) {
      err_ = Error(sdk::i18n::English("the value of \"{{.Key}}\" must be of type {{.Type}}",
                                {{"Key", name}, {"Type", "object"}}));
      return *this;
    }
    FieldReader inner(e, name);
    fn(e, inner);
    if (auto r = inner.Done(); !r) {
      err_ = r.error();
      return *this;
    }
  }
  return *this;
}

Status FieldReader::Done() const {
  if (err_) return std::unexpected(*err_);
  return {};
}

namespace {

// Builds the document from the parser's events while counting the nesting
// depth, and keeps where and why the text was refused. Parsing stops at the
// first refusal, so neither the builder nor anything later (copies, writers)
// ever meets a document nested deeper than the bound. A repeated key keeps
// its first place and takes the last value.
class BoundedBuilder {
 public:
  enum class Refusal { kNone, kSyntax, kRange, kDepth };

  explicit BoundedBuilder(json& root) : root_(root) {}

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(json::number_integer_t v) { return Put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Put(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return Put(v); }
  bool string(json::string_t& v) { return Put(std::move(v)); }
  bool binary(json::binary_t& v) { return Put(json::binary(std::move(v))); }
  bool key(json::string_t& k) {
    member_ = &(*open_.back())[k];
    return true;
  }
  bool start_object(std::size_t) { return Enter(json::object()); }
  bool end_object() { return Leave(); }
  bool start_array(std::size_t) { return Enter(json::array()); }
  bool end_array() { return Leave(); }
  bool parse_error(std::size_t position, const std::string&, const json::exception& ex) {
    refusal_ = ex.id == 406 ? Refusal::kRange : Refusal::kSyntax;
    position_ = position;
    return false;
  }

  Refusal refusal() const { return refusal_; }
  std::size_t position() const { return position_; }

 private:
  // Where the next value goes: the root, a new element of the innermost
  // array, or the member whose key came last.
  json* Slot() {
    if (open_.empty()) return &root_;
    json& inner = *open_.back();
    if (inner.is_array()) {
      inner.push_back(nullptr);
      return &inner.back();
    }
    return member_;
  }
  bool Put(json v) {
    *Slot() = std::move(v);
    return true;
  }
  bool Enter(json container) {
    if (open_.size() >= kMaxConfigDepth) {
      refusal_ = Refusal::kDepth;
      return false;
    }
    json* slot = Slot();
    *slot = std::move(container);
    open_.push_back(slot);
    return true;
  }
  bool Leave() {
    open_.pop_back();
    return true;
  }

  json& root_;
  // The containers being filled, innermost last. An array's elements may
  // move while it grows, but only the innermost container grows.
  std::vector<json*> open_;
  json* member_ = nullptr;
  Refusal refusal_ = Refusal::kNone;
  std::size_t position_ = 0;
};

// Line and column (both from 1) of the byte before `position` (the parser's
// count of bytes read, the offending one included).
std::pair<std::size_t, std::size_t> LineAndColumn(const std::string& bytes, std::size_t position) {
  const std::size_t end = std::min(position, bytes.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i + 1 < end; ++i) {
    if (bytes[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  // The fallback to column 1 serves empty input, where end is 0.
  return {line, end > lineStart ? end - lineStart : 1};
}

}  // namespace

sdk::Result<json> ParseObject(const std::string& bytes) {
  json doc;
  BoundedBuilder builder(doc);
  // Whatever the file holds, the text itself is never quoted back: a broken
  // file may be cut in the middle of a stored token.
  const bool parsed = json::sax_parse(bytes, &builder);
  if (!parsed || builder.refusal() != BoundedBuilder::Refusal::kNone) {
    const auto [line, column] = LineAndColumn(bytes, builder.position());
    const sdk::i18n::Args where = {{"Line", std::to_string(line)}, {"Column", std::to_string(column)}};
    switch (builder.refusal()) {
      case BoundedBuilder::Refusal::kDepth:
        return Fail(sdk::i18n::English("values are nested deeper than {{.Max}} levels",
                                 {{"Max", std::to_string(kMaxConfigDepth)}}));
      case BoundedBuilder::Refusal::kRange:
        return Fail(sdk::i18n::English("number out of range at line {{.Line}}, column {{.Column}}", where));
      default:
        return Fail(sdk::i18n::English("invalid JSON at line {{.Line}}, column {{.Column}}", where));
    }
  }
  // A file holding just null counts as an empty object. Empty text is different: it is refused
  // above as invalid JSON.
  if (doc.is_null()) return json::object();
  if (!doc.is_object()) return Fail(sdk::i18n::English("the top-level value is not a JSON object"));
  return doc;
}

}  // namespace sdk::config
