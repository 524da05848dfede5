#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "sdk/common/text.h"
#include "sdk/i18n/embedded.h"
#include "sdk/i18n/i18n.h"
#include "sdk/i18n/store_testing.h"

namespace sdk::i18n {

namespace {

struct Store {
  std::shared_mutex mu;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> langs;
};

Store& TheStore() {
  static Store s;
  return s;
}

const char* const kEnglish = "en-us";

}  // namespace

std::string LanguageKey(std::string_view locale) {
  std::string out(locale);
  for (auto& c : out) {
    if (c == '_') c = '-';
    c = AsciiLower(c);
  }
  return out;
}

namespace {

// Reads a catalog (an array of {"id": ..., "translation": ...} objects) from
// parser events, without building the document: this runs at every start of
// the plug-in. Entries that are not objects, or whose id or translation is
// missing or not a string, are skipped; a later entry wins over an earlier one,
// and within one object a later member over an earlier one of the same key.
class CatalogReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CatalogReader(std::unordered_map<std::string, std::string>& table) : table_(table) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }

  bool string(string_t& val) override {
    if (depth_ == 0) return NotAnArray();
    if (depth_ == 2) {
      if (member_ == Member::ID) id_ = std::move(val);
      if (member_ == Member::Translation) translation_ = std::move(val);
    }
    return true;
  }

  bool start_object(std::size_t) override {
    if (depth_ == 0) return NotAnArray();
    if (depth_ == 1) {
      id_.reset();
      translation_.reset();
    }
    if (depth_ == 2) Scalar();  // an object as a member value is no text
    ++depth_;
    return true;
  }

  bool key(string_t& val) override {
    if (depth_ == 2) {
      member_ = val == "id" ? Member::ID : val == "translation" ? Member::Translation : Member::Other;
    }
    return true;
  }

  bool end_object() override {
    --depth_;
    if (depth_ == 1 && id_ && translation_) table_[std::move(*id_)] = std::move(*translation_);
    return true;
  }

  bool start_array(std::size_t) override {
    if (depth_ == 2) Scalar();
    ++depth_;
    return true;
  }

  bool end_array() override {
    --depth_;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  const std::string& Error() const { return error_; }

 private:
  enum class Member { Other, ID, Translation };

  // A value that is not a text: at the top it is no catalog; as the value of
  // "id" or "translation" it takes the place of an earlier text.
  bool Scalar() {
    if (depth_ == 0) return NotAnArray();
    if (depth_ == 2) {
      if (member_ == Member::ID) id_.reset();
      if (member_ == Member::Translation) translation_.reset();
    }
    return true;
  }

  bool NotAnArray() {
    error_ = "catalog is not a JSON array";
    return false;
  }

  std::unordered_map<std::string, std::string>& table_;
  std::size_t depth_ = 0;
  Member member_ = Member::Other;
  std::optional<std::string> id_;
  std::optional<std::string> translation_;
  std::string error_;
};

}  // namespace

Status AddCatalog(std::string_view language, std::string_view json) {
  // Entries are read into a table of their own and merged once the whole
  // catalog has been read, so that a broken catalog adds nothing.
  std::unordered_map<std::string, std::string> entries;
  CatalogReader reader(entries);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(json, &reader);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!ok) return Fail(reader.Error().empty() ? std::string("catalog is not a JSON array") : reader.Error());
  std::unique_lock lock(TheStore().mu);
  auto& table = TheStore().langs[LanguageKey(language)];
  if (table.empty()) {
    table = std::move(entries);
  } else {
    for (auto& [id, text] : entries) table[id] = std::move(text);
  }
  return {};
}

bool AddEmbeddedCatalog(std::string_view language, std::string_view name) {
  const auto entries = EmbeddedEntries(name);
  if (!entries) return false;
  std::unique_lock lock(TheStore().mu);
  auto& table = TheStore().langs[LanguageKey(language)];
  table.reserve(table.size() + entries->size());
  for (std::size_t i = 0; i < entries->size(); ++i)
    table.insert_or_assign(std::string(entries->Id(i)), std::string(entries->Translation(i)));
  return true;
}

void RemoveLanguageForTesting(std::string_view language) {
  std::unique_lock lock(TheStore().mu);
  TheStore().langs.erase(LanguageKey(language));
}

bool HasLanguage(std::string_view language) {
  std::shared_lock lock(TheStore().mu);
  return TheStore().langs.count(LanguageKey(language)) > 0;
}

std::string Lookup(std::string_view language, std::string_view id) {
  std::shared_lock lock(TheStore().mu);
  auto& langs = TheStore().langs;
  std::string key(id);
  if (auto l = langs.find(LanguageKey(language)); l != langs.end()) {
    if (auto e = l->second.find(key); e != l->second.end()) return e->second;
  }
  if (auto l = langs.find(kEnglish); l != langs.end()) {
    if (auto e = l->second.find(key); e != l->second.end()) return e->second;
  }
  return key;
}

std::string FillTemplate(std::string_view tpl, const Args& args) {
  std::string out;
  out.reserve(tpl.size());
  std::size_t i = 0;
  while (i < tpl.size()) {
    std::size_t open = tpl.find("{{", i);
    if (open == std::string_view::npos) break;
    std::size_t close = tpl.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    std::string_view inner = tpl.substr(open + 2, close - open - 2);
    while (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
    out.append(tpl.substr(i, open - i));
    if (inner.size() > 1 && inner.front() == '.') {
      auto it = args.find(inner.substr(1));
      out += it != args.end() ? it->second : std::string("<no value>");
    } else {
      out.append(tpl.substr(open, close + 2 - open));  // not a placeholder: keep as is
    }
    i = close + 2;
  }
  out.append(tpl.substr(i));
  return out;
}

TranslateFunc BoundTranslator(std::string language) {
  return [language = std::move(language)](std::string_view id, const Args& args) {
    std::string text = FillTemplate(Lookup(language, id), args);
    if (text.empty()) return std::string(id);
    return text;
  };
}

}  // namespace sdk::i18n
