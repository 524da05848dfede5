#include "plugin/models/json.h"

#include <algorithm>
#include <exception>
#include <string>

#include "plugin/i18n/i18n.h"

namespace kt::models {

namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<JSON>;

// The library's DOM builder with a nesting limit, so that a hostile body cannot
// make later recursive walks (copies, dumps, record decoding) exhaust the stack.
// The parser calls these members statically, so hiding the base ones suffices.
class LimitedDomBuilder : public DomBuilder {
 public:
  LimitedDomBuilder(JSON& root, std::size_t limit) : DomBuilder(root, false), limit_(limit) {}

  bool start_object(std::size_t n) { return Enter() && DomBuilder::start_object(n); }
  bool start_array(std::size_t n) { return Enter() && DomBuilder::start_array(n); }
  bool end_object() {
    --depth_;
    return DomBuilder::end_object();
  }
  bool end_array() {
    --depth_;
    return DomBuilder::end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t pos, const std::string& token, const Exception& ex) {
    reason_ = ex.what();
    return DomBuilder::parse_error(pos, token, ex);
  }

  bool tooDeep() const { return tooDeep_; }
  const std::string& reason() const { return reason_; }

 private:
  bool Enter() {
    if (++depth_ > limit_) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }

  std::size_t limit_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
  std::string reason_;
};

// The library prefixes its messages with "[json.exception.parse_error.101] ".
std::string CleanReason(std::string reason) {
  if (!reason.empty() && reason.front() == '[') {
    if (auto end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
  }
  return reason;
}

// Appends what the serializer writes to a string, writing <, > and & as
// \u003c, \u003e and \u0026. These characters never occur in JSON syntax
// outside texts, so escaping them in the stream escapes exactly the ones inside
// texts and keys, without a second copy of the output.
class EscapingStringAdapter : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit EscapingStringAdapter(std::string& out) : out_(out) {}

  void write_character(char c) override {
    switch (c) {
      case '<': out_ += "\\u003c"; break;
      case '>': out_ += "\\u003e"; break;
      case '&': out_ += "\\u0026"; break;
      default: out_ += c;
    }
  }

  void write_characters(const char* s, std::size_t length) override {
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = s[i];
      if (c == '<' || c == '>' || c == '&') {
        out_.append(s + start, i - start);
        write_character(c);
        start = i + 1;
      }
    }
    out_.append(s + start, length - start);
  }

 private:
  std::string& out_;
};

}  // namespace

sdk::Result<JSON> ParseJSON(std::string_view text, bool allowTrailing) {
  JSON root;
  LimitedDomBuilder builder(root, kMaxJSONDepth);
  bool ok = false;
  try {
    ok = JSON::sax_parse(text.data(), text.data() + text.size(), &builder, nlohmann::json::input_format_t::json,
                         !allowTrailing);
  } catch (const std::exception& e) {
    // The builder is set not to throw; this only covers allocation failures.
    return sdk::Fail(kt::i18n::T("invalid JSON: {{.Reason}}", {{"Reason", CleanReason(e.what())}}));
  }
  if (builder.tooDeep()) {
    return sdk::Fail(kt::i18n::T("invalid JSON: nested deeper than {{.Limit}} levels",
                                 {{"Limit", std::to_string(kMaxJSONDepth)}}));
  }
  if (!ok) {
    std::string reason = builder.reason().empty() ? std::string("syntax error") : CleanReason(builder.reason());
    return sdk::Fail(kt::i18n::T("invalid JSON: {{.Reason}}", {{"Reason", reason}}));
  }
  return root;
}

std::string Dump(const JSON& value, int indent) {
  std::string out;
  nlohmann::detail::serializer<JSON> writer(std::make_shared<EscapingStringAdapter>(out), ' ',
                                            nlohmann::json::error_handler_t::replace);
  writer.dump(value, indent >= 0, false, indent >= 0 ? static_cast<unsigned>(indent) : 0u);
  return out;
}

JSON SortedCopy(const JSON& value) {
  if (value.is_array()) {
    JSON out = JSON::array();
    auto& items = out.get_ref<JSON::array_t&>();
    items.reserve(value.size());
    for (const auto& item : value) items.push_back(SortedCopy(item));
    return out;
  }
  if (!value.is_object()) return value;

  const auto& members = value.get_ref<const JSON::object_t&>();
  std::vector<const JSON::object_t::value_type*> order;
  order.reserve(members.size());
  for (const auto& m : members) order.push_back(&m);
  auto byKey = [](const auto* a, const auto* b) { return a->first < b->first; };
  if (!std::is_sorted(order.begin(), order.end(), byKey)) std::sort(order.begin(), order.end(), byKey);

  JSON out = JSON::object();
  // Keys are unique already, so members go straight into the underlying
  // vector instead of through the map's duplicate search.
  auto& vec = static_cast<std::vector<JSON::object_t::value_type>&>(out.get_ref<JSON::object_t&>());
  vec.reserve(order.size());
  for (const auto* m : order) vec.emplace_back(m->first, SortedCopy(m->second));
  return out;
}

}  // namespace kt::models
