/*
 * Prints a visibility filter and, separately, the values that filter rules can use. Both printers
 * emit a series of small tables through the same UI, and the helpers decide which texts are
 * translated and which are shown raw. PrintFilters leaves out sections without content, whereas
 * PrintFilterLabels prints each of its tables even when it has no rows.
 */
#include "plugin/views/filter_views.h"

#include <string>
#include <vector>

#include "plugin/i18n/i18n.h"

namespace kt::views {

namespace {

using i18n::T;

// With translate set, each part is looked up on its own before joining; category tags are passed
// through unchanged.
std::string Join(const std::vector<std::string>& parts, bool translate) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += translate ? T(parts[i]) : parts[i];
  }
  return out;
}

void PrintList(sdk::terminal::UI& ui, const char* header, const std::optional<models::FilterTerms>& terms) {
  // An unset list and an empty one are treated alike: neither the header nor the trailing empty
  // line appears.
  if (!terms || terms->SearchTerms.empty()) return;
  auto table = ui.NewTable({header});
  for (const auto& term : terms->SearchTerms) table->Add({term});
  table->Print();
  ui.Say("");
}

// Each value fills two cells, the translated label for reading and the raw value under "ID"; the
// kind is itself a translation key for the header.
void PrintValues(sdk::terminal::UI& ui, const std::string& kind, const std::vector<std::string>& values) {
  auto table = ui.NewTable({T(kind), "ID"});
  for (const auto& value : values) table->Add({T(value), value});
  table->Print();
}

// The English name and the tags of a category entry as far as they are texts.
std::vector<std::string> CategoryRow(const models::JSON& entry) {
  std::string name;
  std::vector<std::string> tags;
  if (entry.is_object()) {
    // Types are tested before get, which throws on a mismatch, so a display name whose "en" is the
    // number 5 gives an empty cell and not an exception.
    if (auto d = entry.find("display_name"); d != entry.end() && d->is_object()) {
      if (auto en = d->find("en"); en != d->end() && en->is_string()) name = en->get<std::string>();
    }
    if (auto t = entry.find("tags"); t != entry.end() && t->is_array()) {
      for (const auto& tag : *t)
        if (tag.is_string()) tags.push_back(tag.get<std::string>());
    }
  }
  return {name, Join(tags, false)};
}

}  // namespace

void PrintFilters(sdk::terminal::UI& ui, const models::FilterSettings& filter) {
  auto start = ui.NewTable({"", ""});
  start->Add({filter.IncludeAll ? "Including Zolt Cloud Catalog" : "Excluding Zolt Cloud Catalog"});
  start->Print();
  ui.Say("");

  if (!filter.CategoryFilters.empty()) {
    auto rules = ui.NewTable({"Type", "Include", "Tags"});
    for (const auto& [key, rule] : filter.CategoryFilters) {
      // A rule may carry no Filter; the test keeps it from being dereferenced and leaves the
      // "Tags" cell empty.
      rules->Add({T(key), rule.Include ? "true" : "false", rule.Filter ? Join(rule.Filter->SearchTerms, true) : ""});
    }
    rules->Print();
    ui.Say("");
  }

  PrintList(ui, "Include", filter.IDFilter.Include);
  PrintList(ui, "Exclude", filter.IDFilter.Exclude);
}

void PrintFilterLabels(sdk::terminal::UI& ui, const models::AvailableFilters& filters) {
  // The array order is the print order, and the pointers refer to the caller's lists, so no values
  // are copied.
  const std::pair<const char*, const std::vector<std::string>*> kinds[] = {
      {"format_kind", &filters.FormatKindFilters}, {"compliance", &filters.ComplianceFilters},
      {"deployment_target", &filters.TargetFilters}, {"release", &filters.ReleaseFilters},
      {"pricing_plan", &filters.PricingFilters},     {"provider", &filters.ProviderFilters},
      {"type", &filters.TypeFilters},
  };
  for (const auto& [kind, values] : kinds) {
    PrintValues(ui, kind, *values);
    ui.Say("");
  }
  auto categories = ui.NewTable({T("category"), "Tags"});
  for (const auto& entry : filters.CategoryFilters) categories->Add(CategoryRow(entry));
  categories->Print();
}

}  // namespace kt::views
