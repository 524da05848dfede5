// Checks the shipped catalogs: every text the code passes through a translation
// function has an English entry, and every language holds every English id of
// its area with the same placeholders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// en_US is absent because it is the reference the others are compared with. A new language is
// checked only once it is listed here.
const char* const kLocales[] = {"de_DE", "es_ES", "fr_FR", "it_IT", "ja_JP",
                                "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects the names inside the marks, with spaces allowed: "{{ .Count }} of {{.Total}}" gives
// Count and Total. A set ignores order and repetition, so a translation may move its placeholders
// around.
std::set<std::string> Placeholders(const std::string& text) {
  static const std::regex re(R"(\{\{\s*\.(\w+)\s*\}\})");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

// id -> translation of every area of one resource folder and locale.
std::map<std::string, std::string> Load(const fs::path& folder, const std::string& locale) {
  std::map<std::string, std::string> out;
  for (const auto& area : fs::directory_iterator(folder)) {
    fs::path file = area.path() / (locale + ".all.json");
    // An area without this locale's file adds nothing. CheckFolder then reports the English ids of
    // that area as lacking, unless another area supplies them.
    if (!fs::exists(file)) continue;
    for (const auto& e : nlohmann::json::parse(Read(file)))
      out[e.at("id").get<std::string>()] = e.at("translation").get<std::string>();
  }
  return out;
}

// Unescapes the body of a C++ string literal (the escapes the sources use).
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
  }
  return out;
}

// Literal ids of T("...") calls (adjacent literals joined) in a source file.
std::vector<std::string> LiteralIds(const std::string& src) {
  // The word boundary keeps names that merely end in T, such as FORMAT(, from matching. The group
  // spans all adjacent literals of the first argument; a call that starts with a variable is not
  // matched.
  static const std::regex call(R"re(\bT\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
  static const std::regex lit(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
    std::string joined;
    // The inner iterator points into this string, so it needs a named copy that outlives the loop.
    const std::string group = (*it)[1];
    for (auto l = std::sregex_iterator(group.begin(), group.end(), lit); l != std::sregex_iterator(); ++l)
      joined += Unescape((*l)[1]);
    out.push_back(joined);
  }
  return out;
}

void CheckFolder(const fs::path& folder) {
  const auto english = Load(folder, "en_US");
  // Without this an empty English catalog would pass, because the loops below would compare
  // nothing.
  ASSERT_FALSE(english.empty()) << folder;
  for (const char* locale : kLocales) {
    const auto other = Load(folder, locale);
    for (const auto& [id, en] : english) {
      auto it = other.find(id);
      if (it == other.end()) {
        ADD_FAILURE() << folder << " " << locale << " lacks: " << id;
        // The iterator is at the end and must not be read below; going on reports the remaining
        // ids too.
        continue;
      }
      EXPECT_EQ(Placeholders(it->second), Placeholders(en)) << locale << ": " << id;
      EXPECT_FALSE(it->second.empty()) << locale << ": " << id;
    }
  }
}

TEST(Catalogs, EveryLanguageHoldsEveryEnglishText) {
  CheckFolder(fs::path(ORBISEL_SOURCE_DIR) / "plugin/i18n/resources");
  CheckFolder(fs::path(ORBISEL_SOURCE_DIR) / "sdk/i18n/resources");
}

TEST(Catalogs, EveryLiteralTextOfTheCodeIsInTheEnglishCatalog) {
  struct Side {
    const char* sources;
    const char* catalogs;
  } sides[] = {{"plugin", "plugin/i18n/resources"}, {"sdk", "sdk/i18n/resources"}};
  for (const auto& side : sides) {
    // Each side is held against its own catalogs, so a plugin text found only in the sdk catalog
    // still fails.
    const auto english = Load(fs::path(ORBISEL_SOURCE_DIR) / side.catalogs, "en_US");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORBISEL_SOURCE_DIR) / side.sources)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      for (const auto& id : LiteralIds(Read(entry.path())))
        EXPECT_TRUE(english.count(id)) << entry.path().filename() << " uses a text missing from en_US: " << id;
    }
  }
}

}  // namespace
