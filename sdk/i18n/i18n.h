// Message store, embedded catalogs and the host-side translation function.
//
// Message ids are the English texts (or a few symbolic keys). Templates may
// hold {{.Name}} placeholders filled from an argument map.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/common/error.h"

namespace sdk::i18n {

using Args = std::map<std::string, std::string, std::less<>>;
using TranslateFunc = std::function<std::string(std::string_view id, const Args& args)>;

// --- embedded catalogs -------------------------------------------------------

// The decompressed content of an embedded resource. Errors:
// "Asset %s not found", "Asset %s can't read by error: %v".
Result<std::string> Asset(std::string_view name);
// Names of every embedded resource.
std::vector<std::string> AssetNames();
// Test hook: replaces the embedded table by another one (nullptr restores it).
struct AssetOverride {
  std::string name;
  std::string bytes;  // stored (gzip) bytes
};
void SetAssetOverridesForTesting(const std::vector<AssetOverride>* overrides);

// --- message store -----------------------------------------------------------

// Language key of a locale or resource base name: lower case, "_" as "-".
std::string LanguageKey(std::string_view locale);
// Adds the entries of a catalog (JSON array of {"id","translation"}) under a
// language. Throws nothing; returns the JSON parser's error.
Status AddCatalog(std::string_view language, std::string_view json);
// Adds the entries of an embedded catalog under a language from the table
// the build made of it, without decompressing and parsing its text; the same
// entries as Asset and AddCatalog give. False, and nothing added, when the
// name is not embedded or a test has replaced it.
bool AddEmbeddedCatalog(std::string_view language, std::string_view name);
// Whether a language has been loaded.
bool HasLanguage(std::string_view language);
// Template of an id in a language, falling back to en-US, then to the id.
std::string Lookup(std::string_view language, std::string_view id);
// Fills {{.Name}} placeholders.
std::string FillTemplate(std::string_view tpl, const Args& args);
// A translation function bound to one language of the store.
TranslateFunc BoundTranslator(std::string language);

// --- host-side function --------------------------------------------------------

// A text of the host library outside the set that the host side translates
// (OK, FAILED, the prompts, the token errors): English in every locale, with
// its placeholders filled.
inline std::string English(std::string_view text, const Args& args = {}) { return FillTemplate(text, args); }

// The installed host-side function (English until Install is called).
std::string T(std::string_view id, const Args& args = {});
void Install(TranslateFunc f);
// Host-side locale choice: the function for the first given locale that one of
// the SDK catalogs serves; English otherwise. Fatal errors (FatalError) for a
// catalog that cannot be loaded.
TranslateFunc Tfunc(const std::vector<std::string>& locales);
// Normalised SDK locale names mapped to their resource names.
std::map<std::string, std::string> SupportedLocales();
std::string NormalizeLocale(std::string_view locale);

}  // namespace sdk::i18n
