#include "sdk/config/json_fields.h"

#include <cmath>
#include <limits>

#include "sdk/i18n/i18n.h"

namespace sdk::config {

using nlohmann::json;

std::string FieldReader::Name(const char* key) const { return prefix_.empty() ? key : prefix_ + "." + key; }

void FieldReader::TypeError(const char* key, const char* type) {
  if (err_) return;
  err_ = Error(sdk::i18n::T("the value of \"{{.Key}}\" must be of type {{.Type}}",
                            {{"Key", Name(key)}, {"Type", type}}));
}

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
    if (v->is_boolean())
      out = v->get<bool>();
    else
      TypeError(key, "boolean");
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int64_t& out, int64_t min, int64_t max) {
  if (const json* v = Find(key)) {
    if (v->is_number_unsigned()) {
      uint64_t u = v->get<uint64_t>();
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
    TypeError(key, "integer");
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int& out) {
  int64_t wide = out;
  Int(key, wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!err_) out = static_cast<int>(wide);
  return *this;
}

FieldReader& FieldReader::Uint(const char* key, uint64_t& out) {
  if (const json* v = Find(key)) {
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
    if (auto r = inner.Done(); !r) err_ = r.error();
  }
  return *this;
}

FieldReader& FieldReader::Array(const char* key,
                                const std::function<void(const json&, FieldReader&)>& fn,
                                const std::function<void()>& onNull) {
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
    if (!e.is_object() && !e.is_null()) {
      err_ = Error(sdk::i18n::T("the value of \"{{.Key}}\" must be of type {{.Type}}",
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

sdk::Result<json> ParseObject(const std::string& bytes) {
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::parse_error& e) {
    std::string text = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto pos = text.find("] "); text.starts_with("[json.exception") && pos != std::string::npos)
      text = text.substr(pos + 2);
    return Fail(text);
  }
  if (doc.is_null()) return json::object();
  if (!doc.is_object()) return Fail(sdk::i18n::T("the top-level value is not a JSON object"));
  return doc;
}

}  // namespace sdk::config
