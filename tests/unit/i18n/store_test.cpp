/*
 * Checks how message texts are loaded into the store and read back, from filling placeholders in a
 * template to comparing the embedded catalogs with their JSON. The store is shared by the whole
 * process and an id without a text is answered with the id itself. The tests therefore load
 * catalogs under made-up languages starting with "xx-", so that one load cannot answer for
 * another, and they recognise a missing entry by getting its id back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/i18n/i18n.h"
#include "sdk/i18n/embedded.h"
#include "sdk/i18n/i18n.h"

namespace {

TEST(FillTemplate, FillsKnownPlaceholdersAndMarksMissingOnes) {
  sdk::i18n::Args args{{"Name", "main"}, {"Count", "3"}};
  // Spaces inside the braces do not matter. A placeholder without a value is marked in the text,
  // and an opening pair that is never closed stays as it is.
  EXPECT_EQ(sdk::i18n::FillTemplate("Catalog {{.Name}} has {{ .Count }} items", args), "Catalog main has 3 items");
  EXPECT_EQ(sdk::i18n::FillTemplate("{{.Missing}}!", args), "<no value>!");
  EXPECT_EQ(sdk::i18n::FillTemplate("no placeholder {{", args), "no placeholder {{");
}

TEST(HostTranslator, EnglishIsTheDefault) {
  EXPECT_EQ(sdk::i18n::T("OK"), "OK");
  EXPECT_EQ(sdk::i18n::T("an id no catalog holds {{.X}}", {{"X", "y"}}), "an id no catalog holds y");
}

// Each case loads one catalog text into a language of its own and looks up
// the ids listed; an id mapped to itself means "not taken from the catalog".
TEST(MessageStore, ReadsCatalogEntries) {
  struct Case {
    const char* name;
    const char* json;
    std::vector<std::pair<const char*, const char*>> lookups;
  };
  const std::vector<Case> cases = {
      {"plain entries", R"([{"id":"a","translation":"A"},{"id":"b","translation":"B \u00e9\n"}])",
       {{"a", "A"}, {"b", "B \xc3\xa9\n"}}},
      {"a later entry wins", R"([{"id":"a","translation":"first"},{"id":"a","translation":"second"}])",
       {{"a", "second"}}},
      {"a later member wins", R"([{"id":"a","translation":"x","translation":"y"}])", {{"a", "y"}}},
      {"a later member that is no text drops the entry", R"([{"id":"a","translation":"x","translation":1}])",
       {{"a", "a"}}},
      {"entries that are not objects or lack a text are skipped",
       R"([1,"s",null,[{"id":"n","translation":"N"}],{"id":"k"},{"translation":"t"},{"id":2,"translation":"T"},)"
       R"({"id":"c","translation":{"id":"d","translation":"D"}},{"id":"e","translation":["E"]},)"
       R"({"id":"ok","extra":{"id":"z","translation":"Z"},"translation":"OK!"}])",
       {{"n", "n"}, {"k", "k"}, {"c", "c"}, {"d", "d"}, {"e", "e"}, {"z", "z"}, {"ok", "OK!"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases use the id "a". In a shared language the text "y" of one case could answer in
    // the next, which expects that no text was stored; xx-case0, xx-case1 and so on keep them
    // apart.
    const std::string lang = "xx-case" + std::to_string(n++);
    ASSERT_TRUE(sdk::i18n::AddCatalog(lang, c.json).has_value());
    for (const auto& [id, want] : c.lookups) EXPECT_EQ(sdk::i18n::Lookup(lang, id), want) << id;
  }
}

TEST(MessageStore, BrokenCatalogIsAnErrorAndAddsNothing) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"id":"a","translation":"A"})", "catalog is not a JSON array"},
      {R"("text")", "catalog is not a JSON array"},
      {R"([{"id":"brk","translation":"B"},)", "parse error"},
      {R"([{"id":"brk","translation":"B"}] x)", "parse error"},
      {"", "parse error"},
  };
  for (const auto& [json, want] : cases) {
    SCOPED_TRACE(json);
    auto st = sdk::i18n::AddCatalog("xx-broken", json);
    ASSERT_FALSE(st.has_value());
    // Searches for a part of the message, because the parser adds details of its own, such as the
    // position.
    EXPECT_NE(st.error().message.find(want), std::string::npos) << st.error().message;
  }
  // Two of the texts break only after a complete entry for brk. A store that added entries while
  // still reading would by then know the language and answer "B".
  EXPECT_FALSE(sdk::i18n::HasLanguage("xx-broken"));
  EXPECT_EQ(sdk::i18n::Lookup("xx-broken", "brk"), "brk");
}

}  // namespace

namespace {

// The table the build writes of each embedded catalog holds exactly the
// entries of its compressed JSON text, in order and byte for byte (escapes,
// non-ASCII texts, quotes and backslashes included), and the store serves
// the same texts whichever of the two forms it was loaded from.
TEST(EmbeddedCatalogs, TheTableOfEachCatalogIsItsJSONText) {
  // The plug-in's set beside the host library's, once however often added.
  kt::i18n::AddPluginCatalogs();
  kt::i18n::AddPluginCatalogs();
  const auto names = sdk::i18n::AssetNames();
  // The second call above must add nothing, so the count stays at 20 and no name occurs twice.
  // Adding or removing an embedded catalog changes this number.
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  int n = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto text = sdk::i18n::Asset(name);
    ASSERT_TRUE(text);
    const auto json = nlohmann::json::parse(*text);
    const auto table = sdk::i18n::EmbeddedEntries(name);
    ASSERT_TRUE(table);
    // The sizes must agree before the loop starts, since one index serves both sides and a shorter
    // table would be read past its end.
    ASSERT_EQ(table->size(), json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
      EXPECT_EQ(table->Id(i), json[i]["id"].get<std::string>());
      EXPECT_EQ(table->Translation(i), json[i]["translation"].get<std::string>());
    }
    // Each catalog is loaded twice, for the first one as xx-table0 and xx-text0, so a text missing
    // from one form cannot be supplied by the other.
    const std::string fromTable = "xx-table" + std::to_string(n), fromText = "xx-text" + std::to_string(n);
    ++n;
    ASSERT_TRUE(sdk::i18n::AddEmbeddedCatalog(fromTable, name));
    ASSERT_TRUE(sdk::i18n::AddCatalog(fromText, *text));
    for (const auto& entry : json) {
      const auto id = entry["id"].get<std::string>();
      EXPECT_EQ(sdk::i18n::Lookup(fromTable, id), sdk::i18n::Lookup(fromText, id)) << id;
    }
  }
}

TEST(EmbeddedCatalogs, AReplacedOrUnknownNameHasNoTableAndAddsNothing) {
  kt::i18n::AddPluginCatalogs();
  const std::string name = "plugin/i18n/resources/fr_FR.all.json";
  // The override puts other bytes under a name that does have a table. The table no longer
  // describes that asset, so loading from it must be refused.
  std::vector<sdk::i18n::AssetOverride> replaced = {{name, "not gzip"}};
  sdk::i18n::SetAssetOverridesForTesting(&replaced);
  const bool added = sdk::i18n::AddEmbeddedCatalog("xx-replaced", name);
  // The result is held in a variable so that the override is gone before any check runs.
  sdk::i18n::SetAssetOverridesForTesting(nullptr);
  EXPECT_FALSE(added);
  EXPECT_FALSE(sdk::i18n::HasLanguage("xx-replaced"));
  EXPECT_FALSE(sdk::i18n::AddEmbeddedCatalog("xx-unknown", "plugin/i18n/resources/de_AT.all.json"));
  EXPECT_FALSE(sdk::i18n::HasLanguage("xx-unknown"));
  // The same name loads once the override is removed, which shows that the override caused the
  // refusal and not the name.
  EXPECT_TRUE(sdk::i18n::AddEmbeddedCatalog("xx-known", name));
  EXPECT_TRUE(sdk::i18n::HasLanguage("xx-known"));
}

}  // namespace
