#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "sdk/i18n/i18n.h"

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
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

Status AddCatalog(std::string_view language, std::string_view json) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(json);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!parsed.is_array()) return Fail("catalog is not a JSON array");
  std::unique_lock lock(TheStore().mu);
  auto& table = TheStore().langs[LanguageKey(language)];
  for (const auto& entry : parsed) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    auto tr = entry.find("translation");
    if (id == entry.end() || !id->is_string() || tr == entry.end() || !tr->is_string()) continue;
    table[id->get<std::string>()] = tr->get<std::string>();  // a later entry wins
  }
  return {};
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
