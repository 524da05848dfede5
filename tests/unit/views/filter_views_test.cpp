// The filter tables and the tables of filter values, as printed.
#include <gtest/gtest.h>

#include <sstream>

#include "plugin/i18n/i18n.h"
#include "plugin/views/filter_views.h"
#include "sdk/terminal/color.h"

namespace {

using kt::models::CategoryFilter;
using kt::models::FilterSettings;
using kt::models::FilterTerms;

// Holds one UI over string streams for the whole test; what the print functions write gathers in
// out_ and is read back through Lines().
class FilterViews : public ::testing::Test {
 protected:
  void SetUp() override { sdk::terminal::SetColorsEnabledForTesting(false); }

  // Every printed line with its trailing blanks removed.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream text(out_.str());
    for (std::string line; std::getline(text, line);) {
      // On a line of blanks only, the search gives npos; adding one wraps to zero, so the whole
      // line is erased. That is why blank rows appear as empty strings in the expected lists.
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }

  std::istringstream in_;
  std::ostringstream out_, err_;
  // Comes after the streams because its initializer uses them, and members are initialized in the
  // order they are declared.
  std::shared_ptr<sdk::terminal::UI> ui_ = sdk::terminal::NewUI(in_, out_, err_);
};

TEST_F(FilterViews, ExcludingWithoutRulesIsOneTableAndOneEmptyLine) {
  FilterSettings f;
  f.IDFilter.Include = FilterTerms{};  // present but empty: no table
  // IncludeAll is left at its default here, which prints as "Excluding".
  kt::views::PrintFilters(*ui_, f);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"", "Excluding Zolt Cloud Catalog", ""}));
}

TEST_F(FilterViews, RulesWithTranslatedKeysAndTermsThenTheLists) {
  FilterSettings f;
  f.IncludeAll = true;
  // Set before "category" but expected after it. The rows follow the untranslated keys: sorted by
  // the labels, "Provider" would come first, since capitals sort before small letters.
  f.CategoryFilters["provider"] = CategoryFilter{true, FilterTerms{{"a", "zolt_created"}}};
  // A rule can lack terms altogether, which is different from an empty list of terms.
  f.CategoryFilters["category"] = CategoryFilter{false, std::nullopt};
  // These two are not in alphabetical order, and the output must keep them as given.
  f.IDFilter.Include = FilterTerms{{"Object Storage", "Key Vault"}};
  f.IDFilter.Exclude = FilterTerms{{"Legacy"}};
  kt::views::PrintFilters(*ui_, f);
  // Keys and terms pass through the translation: provider is "Provider",
  // zolt_created is "Zolt"; an unknown term stays as it is. A rule without
  // terms has an empty cell.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"",
                                                "Including Zolt Cloud Catalog",
                                                "",
                                                "Type       Include   Tags",
                                                "category   false",
                                                "Provider   true      a,Zolt",
                                                "",
                                                "Include",
                                                "Object Storage",
                                                "Key Vault",
                                                "",
                                                "Exclude",
                                                "Legacy",
                                                ""}));
}

TEST_F(FilterViews, OnlyTheExcludeListWhenTheIncludeListIsEmpty) {
  FilterSettings f;
  // Present but empty counts like absent: neither the "Include" heading nor a blank line for it
  // may appear.
  f.IDFilter.Include = FilterTerms{};
  f.IDFilter.Exclude = FilterTerms{{"x"}};
  kt::views::PrintFilters(*ui_, f);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"", "Excluding Zolt Cloud Catalog", "", "Exclude", "x", ""}));
}

TEST_F(FilterViews, LabelsEightTablesInOrderWithCategoriesLast) {
  kt::models::AvailableFilters a;
  // One entry per list, so that each table shows one translated label beside its raw ID and the
  // eight can be told apart.
  a.FormatKindFilters = {"helm"};
  a.ComplianceFilters = {"hipaa"};
  a.TargetFilters = {"target_kbx"};
  a.ReleaseFilters = {"zolt_beta"};
  a.PricingFilters = {"lite"};
  a.ProviderFilters = {"zolt_created"};
  a.TypeFilters = {"offering"};
  a.CategoryFilters = {
      kt::models::JSON::parse(R"({"display_name":{"en":"Databases"},"tags":["databases","database"]})"),
      // Entries of another shape print what they have, never fail.
      kt::models::JSON::parse(R"({"display_name":"flat","tags":["ok",7]})"),
      kt::models::JSON::parse(R"([1,2])"),
  };
  kt::views::PrintFilterLabels(*ui_, a);
  auto lines = Lines();
  std::vector<std::string> expected = {
      "Offering format   ID", "Helm charts       helm", "",
      "Compliance      ID", "HIPAA Enabled   hipaa", "",
      "Deployment target         ID", "Zolt Kubernetes Service   target_kbx", "",
      "Release   ID", "Beta      zolt_beta", "",
      "Pricing plan   ID", "Lite           lite", "",
      "Provider   ID", "Zolt       zolt_created", "",
      "type       ID", "Software   offering", "",
      "category    Tags", "Databases   databases,database", "            ok", ""};
  // In the category table the flat name gives an empty cell, so "ok" stands after 12 blanks: nine
  // for "Databases" and three between the columns. The number 7 is dropped from the tags, and the
  // plain array adds no text.
  EXPECT_EQ(lines, expected);
}

}  // namespace

namespace {

// The English catalog shows the keys "type" and "category" as they are; the
// other languages translate them.
TEST_F(FilterViews, TypeAndCategoryKeysAreThemselvesInEnglishOnly) {
  // Prints with no filter values at all, so the non-empty lines are the table headers. It keeps
  // the first word of each and returns the last two, which belong to the type and category tables.
  const auto labels = [&] {
    // The lambda runs once per language on the same stream; without this the second call would
    // also see the first one's lines.
    out_.str("");
    kt::models::AvailableFilters a;
    kt::views::PrintFilterLabels(*ui_, a);
    std::vector<std::string> headers;
    for (const auto& line : Lines())
      if (!line.empty()) headers.push_back(line.substr(0, line.find(' ')));
    return std::vector<std::string>(headers.end() - 2, headers.end());
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"type", "category"}));
  // Replaces the translations for the whole process, not just for this test.
  kt::i18n::Install(kt::i18n::initWithLocale("de_DE"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Typ", "Kategorie"}));
  // Puts English back for the tests that follow. The checks above are EXPECT, not ASSERT, so this
  // line is reached even when they fail.
  kt::i18n::Install(kt::i18n::initWithLocale("en_US"));
}

}  // namespace
