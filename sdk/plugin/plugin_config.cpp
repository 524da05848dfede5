/*
 * Reads settings out of one JSON object held in memory, converts them to the type the caller wants
 * and writes changes back through a disk persistor. A typed getter takes a copy of the value from
 * the shared state, then passes it with a conversion function to a helper that picks between
 * value, default and type error. Loading happens behind the first access, so a getter or setter
 * may throw FatalError when the file cannot be loaded. Readers share one lock, while changes hold
 * it exclusively until the save has finished. A value of the wrong type is reported in the
 * returned record and leaves the store untouched.
 */
#include "sdk/plugin/plugin_config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "sdk/common/text.h"
#include "sdk/config/json_fields.h"
#include "sdk/config/json_writer.h"
#include "sdk/config/persistor.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/escape.h"

namespace sdk::plugin {

using nlohmann::json;

// --- the type error ---------------------------------------------------------------

std::string TypeName(const json& v) {
  // JSON integers and floats share one name, so a stored 3 and a stored 3.5 are both reported as
  // "float64".
  switch (v.type()) {
    case json::value_t::boolean:
      return "bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "float64";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "[]interface {}";
    case json::value_t::object:
      return "map[string]interface {}";
    default:
      return "<nil>";
  }
}

std::string PluginConfigInvalidTypeError::Message() const {
  return sdk::i18n::English(
      "plugin config: invalid type of value for key '{{.Key}}', expected type {{.ExpectedType}}, but got {{.Type}}",
      {{"Key", Key}, {"ExpectedType", ExpectedType}, {"Type", TypeName(Value)}});
}

const PluginConfigInvalidTypeError* AsPluginConfigInvalidTypeError(const Error& e) {
  // The kind check is what makes the cast below valid, since the detail pointer itself does not
  // tell its type. The result points into the error's detail and must not be used after the last
  // holder of that detail is gone.
  if (e.kind != kPluginConfigInvalidTypeErrorKind || !e.detail) return nullptr;
  return static_cast<const PluginConfigInvalidTypeError*>(e.detail.get());
}

namespace {

// The text is made from the detail before the detail is moved into the error, so message and
// structured fields describe the same key and value.
Error InvalidType(const std::string& key, const char* expected, const json& value) {
  auto detail = std::make_shared<PluginConfigInvalidTypeError>(PluginConfigInvalidTypeError{key, expected, value});
  Error e(detail->Message(), std::string(kPluginConfigInvalidTypeErrorKind));
  e.detail = std::move(detail);
  return e;
}

// Integer text with an optional sign and base prefix ("0x", "0o", "0b", or a
// leading 0 for octal); underscores only between digits or after a prefix.
std::optional<int64_t> ParseIntText(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int base = 10;
  bool prefixed = false;  // a base prefix or an octal leading 0 counts as a digit
  // A lone "0" stays decimal. "0x1F" is read in base 16, and "017" in base 8 gives 15, while "08"
  // fails at the digit check because 8 is no octal digit.
  if (s[0] == '0' && s.size() >= 2) {
    char p = AsciiLower(s[1]);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      prefixed = true;
      s.remove_prefix(2);
      if (s.empty()) return std::nullopt;
    } else {
      base = 8;
      prefixed = true;
      s.remove_prefix(1);
    }
  }
  // Underscore placement: after a digit (or the prefix) and before a digit.
  bool lastDigit = prefixed;
  // Catches a trailing underscore: "1_000" gives 1000, but "1_" ends with this flag set and is
  // refused. "1__0" already fails in the loop, as the second underscore does not follow a digit.
  bool lastUnderscore = false;
  uint64_t n = 0;
  // The magnitude is gathered unsigned, because the negative range reaches one further:
  // 9223372036854775808 is accepted only after a minus sign.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : s) {
    if (c == '_') {
      if (!lastDigit) return std::nullopt;
      lastDigit = false;
      lastUnderscore = true;
      continue;
    }
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    if (d >= base) return std::nullopt;
    // Tests for overflow before multiplying. With base 10, no sign and n = 922337203685477580, a
    // next digit 7 still fits, but 8 lowers the quotient to 922337203685477579 and the text is
    // refused.
    if (n > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    lastDigit = true;
    lastUnderscore = false;
  }
  if (lastUnderscore) return std::nullopt;
  // 2^63 has no positive int64_t counterpart to negate, so the minimum is returned directly.
  if (neg) return n == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

std::optional<double> ParseFloatText(std::string_view s) {
  // std::from_chars takes no leading plus sign, so one is dropped here; a second one is refused
  // below.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "1.5s" is refused, as is a number outside the range of
  // double such as "1e999".
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// --- conversions ---------------------------------------------------------------------

std::optional<std::string> ToString(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return v.get<std::string>();
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(v.get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v.get<uint64_t>());
    case json::value_t::number_float: {
      double d = v.get<double>();
      // Non-finite values are named here, so the formatting below sees finite numbers only.
      if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : d > 0 ? "+Inf" : "-Inf";
      // Fixed notation writes out all the zeros of very large or very small doubles, which takes
      // over 300 characters; the buffer must keep room for that. 1.5 gives "1.5" and 3.0 gives
      // "3".
      char buf[512];
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      return std::string(buf, r.ptr);
    }
    default:
      return std::nullopt;
  }
}

// Only booleans and the listed spellings convert. The text "1" is true, but the number 1 and the
// text "yes" give no value.
std::optional<bool> ToBool(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return std::nullopt;
}

std::optional<int64_t> ToInt(const json& v) {
  switch (v.type()) {
    case json::value_t::number_integer:
      return v.get<int64_t>();
    case json::value_t::number_unsigned: {
      uint64_t u = v.get<uint64_t>();
      // Values above the int64_t maximum are clamped to it rather than wrapping to negative
      // numbers.
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                            : static_cast<int64_t>(u);
    }
    case json::value_t::number_float: {
      // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
      double d = std::trunc(v.get<double>());
      if (std::isnan(d)) return 0;
      // The bounds are tested before the cast, because converting an out-of-range double to an
      // integer is undefined. The upper test is >= since 2^63 is exact as a double but one above
      // the int64_t maximum; -2^63 itself still fits.
      if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
      if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(d);
    }
    case json::value_t::string:
      return ParseIntText(v.get<std::string>());
    default:
      return std::nullopt;
  }
}

std::optional<double> ToFloat(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return ParseFloatText(v.get<std::string>());
  return std::nullopt;
}

// --- the store -------------------------------------------------------------------------

namespace {

// The key/value map as the persistor stores it.
struct pd final : sdk::config::DataInterface {
  json map = json::object();

  Result<std::string> Marshal() override { return sdk::config::WriteIndented(map); }
  Status Unmarshal(const std::string& bytes) override {
    auto doc = sdk::config::ParseObject(bytes);
    if (!doc) return std::unexpected(doc.error());
    // Keys from the file are merged over the map: those already present are replaced and others
    // stay. A parse error returns earlier, leaving the map as it was.
    for (auto& [k, v] : doc->items()) map[k] = v;
    return {};
  }
};

}  // namespace

// Two locks with a fixed order: mu is taken first, then loadMu inside ensureLoaded. mu guards the
// map, and loadMu guards the loaded flag and the load itself.
struct pluginConfig::State {
  explicit State(std::string path) : persistor(std::move(path)) {}
  std::mutex loadMu;
  bool loaded = false;
  std::shared_mutex mu;
  pd data;
  sdk::config::DiskPersistor persistor;

  // A failed load leaves the store unloaded and stops the run; the next use
  // tries again and the file is never overwritten meanwhile. The stop is
  // thrown after the load guard is released, never from inside it.
  void ensureLoaded() {
    std::optional<Error> failed;
    {
      std::lock_guard guard(loadMu);
      if (loaded) return;
      try {
        if (auto st = persistor.Load(data); !st)
          failed = st.error();
        else
          loaded = true;
      } catch (const std::exception& e) {
        // An exception during the load is turned into the same kind of failure as an error result,
        // so both leave through the single throw below.
        failed = Error(e.what());
      }
    }
    if (failed) throw sdk::FatalError(sdk::terminal::EscapeControls(failed->message));
  }

  // The load writes the map while only a shared lock is held. That works because other readers
  // must also pass ensureLoaded, and wait there on loadMu, before they touch the map.
  std::optional<json> get(const std::string& key) {
    std::shared_lock lock(mu);
    ensureLoaded();
    auto it = data.map.find(key);
    if (it == data.map.end() || it->is_null()) return std::nullopt;
    // Returns a copy, so callers can convert the value after the lock is released.
    return *it;
  }

  // The caller must hold mu exclusively, since the whole map is written out here.
  Status save() {
    if (auto saved = persistor.Save(data); !saved)
      return Fail(sdk::i18n::English("Unable to save plugin config: ") + saved.error().message);
    return {};
  }
};

std::unique_ptr<pluginConfig> loadPluginConfigFromPath(const std::string& path) {
  return std::make_unique<pluginConfig>(path);
}

pluginConfig::pluginConfig(std::string path) : s_(std::make_unique<State>(std::move(path))) {}
// Defined here because destroying the unique_ptr needs the complete State type, which the header
// only declares.
pluginConfig::~pluginConfig() = default;

namespace {

// An absent or null value gives the default without an error; an unconvertible one gives the
// default with an error. With ToInt and default 5, a stored "0x10" gives 16, and a stored true
// gives 5 plus the error.
template <class T, class Conv>
Typed<T> Scalar(const std::optional<json>& v, const std::string& key, T def, const char* expected, Conv conv) {
  if (!v) return {def, std::nullopt};
  if (auto converted = conv(*v)) return {*converted, std::nullopt};
  return {def, InvalidType(key, expected, *v)};
}

template <class T, class Conv>
Typed<std::vector<T>> List(const std::optional<json>& v, const std::string& key, const char* expected, Conv conv) {
  if (!v) return {};
  if (!v->is_array()) return {{}, InvalidType(key, expected, *v)};
  std::vector<T> out;
  for (const auto& e : *v) {
    auto converted = conv(e);
    // One bad element rejects the whole list: [1, "2", null] read as integers gives an empty list,
    // not {1, 2}. The error carries the entire list, so its type reads "[]interface {}".
    if (!converted) return {{}, InvalidType(key, expected, *v)};
    out.push_back(std::move(*converted));
  }
  return {std::move(out), std::nullopt};
}

}  // namespace

Status pluginConfig::Erase(const std::string& key) {
  std::unique_lock lock(s_->mu);
  s_->ensureLoaded();
  s_->data.map.erase(key);
  return s_->save();
}

Status pluginConfig::Set(const std::string& key, const json& value) {
  std::unique_lock lock(s_->mu);
  s_->ensureLoaded();
  // A null value is stored and saved too, yet Exists and Get then treat the key as absent; Erase
  // is what removes it from the map.
  s_->data.map[key] = value;
  return s_->save();
}

bool pluginConfig::Exists(const std::string& key) { return s_->get(key).has_value(); }

std::optional<json> pluginConfig::Get(const std::string& key) { return s_->get(key); }

// No type is checked here: a stored value of any type other than null wins over the default.
json pluginConfig::GetWithDefault(const std::string& key, const json& def) {
  auto v = s_->get(key);
  return v ? *v : def;
}

Typed<bool> pluginConfig::GetBool(const std::string& key) { return GetBoolWithDefault(key, false); }
Typed<bool> pluginConfig::GetBoolWithDefault(const std::string& key, bool def) {
  return Scalar<bool>(s_->get(key), key, def, "bool", ToBool);
}

Typed<double> pluginConfig::GetFloat(const std::string& key) { return GetFloatWithDefault(key, 0); }
Typed<double> pluginConfig::GetFloatWithDefault(const std::string& key, double def) {
  return Scalar<double>(s_->get(key), key, def, "float", ToFloat);
}
Typed<std::vector<double>> pluginConfig::GetFloatSlice(const std::string& key) {
  return List<double>(s_->get(key), key, "[]float64", ToFloat);
}

Typed<int64_t> pluginConfig::GetInt(const std::string& key) { return GetIntWithDefault(key, 0); }
Typed<int64_t> pluginConfig::GetIntWithDefault(const std::string& key, int64_t def) {
  return Scalar<int64_t>(s_->get(key), key, def, "int", ToInt);
}
Typed<std::vector<int64_t>> pluginConfig::GetIntSlice(const std::string& key) {
  return List<int64_t>(s_->get(key), key, "[]int", ToInt);
}

Typed<std::string> pluginConfig::GetString(const std::string& key) { return GetStringWithDefault(key, ""); }
Typed<std::string> pluginConfig::GetStringWithDefault(const std::string& key, const std::string& def) {
  return Scalar<std::string>(s_->get(key), key, def, "string", ToString);
}
Typed<std::vector<std::string>> pluginConfig::GetStringSlice(const std::string& key) {
  return List<std::string>(s_->get(key), key, "[]string", ToString);
}

Typed<json> pluginConfig::GetStringMap(const std::string& key) {
  auto v = s_->get(key);
  // The empty object is given explicitly, as a default-made json would be null rather than an
  // object.
  if (!v) return {json::object(), std::nullopt};
  if (!v->is_object()) return {json::object(), InvalidType(key, "map[string]interface{}", *v)};
  return {*v, std::nullopt};
}

Typed<std::map<std::string, std::string>> pluginConfig::GetStringMapString(const std::string& key) {
  auto v = s_->get(key);
  if (!v) return {};
  if (!v->is_object()) return {{}, InvalidType(key, "map[string]string", *v)};
  std::map<std::string, std::string> out;
  for (auto& [k, e] : v->items()) {
    // Scalars are turned into text, so {"a": 1, "b": true} gives "1" and "true". A null or nested
    // element fails the whole map.
    auto s = ToString(e);
    if (!s) return {{}, InvalidType(key, "map[string]string", *v)};
    out[k] = *s;
  }
  return {std::move(out), std::nullopt};
}

Typed<json> pluginConfig::GetSlice(const std::string& key) {
  auto v = s_->get(key);
  if (!v) return {json::array(), std::nullopt};
  // Only the outer type is checked; elements are returned as stored, nulls included.
  if (!v->is_array()) return {json::array(), InvalidType(key, "[]interface{}", *v)};
  return {*v, std::nullopt};
}

}  // namespace sdk::plugin
