#include "plugin/models/codec.h"

#include <limits>
#include <string>

#include "plugin/i18n/i18n.h"

namespace kt::models::detail {

namespace {

// A short description of a value for error texts: its JSON type, plus the
// number itself for numbers.
std::string Describe(const JSON& v) {
  if (v.is_number()) return std::string("number ") + v.dump();
  return v.type_name();
}

}  // namespace

bool Reader::TypeError(std::string_view expected, const JSON& found) {
  kind_ = Kind::Type;
  expected_ = expected;
  found_ = Describe(found);
  return false;
}

bool Reader::RangeError(std::string_view expected, const JSON& found) {
  kind_ = Kind::Range;
  expected_ = expected;
  found_ = found.dump();
  return false;
}

bool Reader::TimeError(std::string reason) {
  kind_ = Kind::Time;
  found_ = std::move(reason);
  return false;
}

void Reader::AddKey(std::string_view key) { path_.push_back("." + std::string(key)); }

void Reader::AddIndex(std::size_t index) { path_.push_back("[" + std::to_string(index) + "]"); }

sdk::Error Reader::TakeError(std::string_view root) {
  std::string path(root);
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) path += *it;
  switch (kind_) {
    case Kind::Range:
      return sdk::Error(kt::i18n::T("cannot read {{.Path}}: the number {{.Value}} does not fit {{.Expected}}",
                                    {{"Path", path}, {"Value", found_}, {"Expected", expected_}}));
    case Kind::Time:
      return sdk::Error(kt::i18n::T("cannot read {{.Path}}: {{.Reason}}", {{"Path", path}, {"Reason", found_}}));
    case Kind::Type:
      break;
  }
  return sdk::Error(kt::i18n::T("cannot read {{.Path}}: expected {{.Expected}}, found {{.Found}}",
                                {{"Path", path}, {"Expected", expected_}, {"Found", found_}}));
}

bool EqualFold(std::string_view key, std::string_view fieldKey) {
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

bool ReadValue(Reader& rd, JSON& in, std::string& out) {
  if (in.is_string()) {
    out = std::move(in.get_ref<std::string&>());
    return true;
  }
  if (in.is_null()) {
    out.clear();
    return true;
  }
  return rd.TypeError("string", in);
}

bool ReadValue(Reader& rd, JSON& in, bool& out) {
  if (in.is_boolean()) {
    out = in.get<bool>();
    return true;
  }
  if (in.is_null()) {
    out = false;
    return true;
  }
  return rd.TypeError("boolean", in);
}

bool ReadValue(Reader& rd, JSON& in, int64_t& out) {
  if (in.is_number_integer() && !in.is_number_unsigned()) {
    out = in.get<int64_t>();
    return true;
  }
  if (in.is_number_unsigned()) {
    const uint64_t u = in.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return rd.RangeError("int64", in);
    out = static_cast<int64_t>(u);
    return true;
  }
  if (in.is_null()) {
    out = 0;
    return true;
  }
  return rd.TypeError("integer", in);
}

bool ReadValue(Reader& rd, JSON& in, int32_t& out) {
  int64_t wide = 0;
  if (!ReadValue(rd, in, wide)) {
    if (in.is_number_unsigned()) return rd.RangeError("int32", in);
    return false;
  }
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    return rd.RangeError("int32", in);
  }
  out = static_cast<int32_t>(wide);
  return true;
}

bool ReadValue(Reader& rd, JSON& in, Time& out) {
  if (in.is_null()) {
    out = Time();
    return true;
  }
  if (!in.is_string()) return rd.TypeError("string", in);
  auto t = Time::Parse(in.get_ref<const std::string&>());
  if (!t) return rd.TimeError(t.error().message);
  out = *t;
  return true;
}

bool ReadValue(Reader&, JSON& in, JSON& out) {
  out = std::move(in);
  return true;
}

}  // namespace kt::models::detail
