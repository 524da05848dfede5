#include <gtest/gtest.h>

#include "sdk/i18n/i18n.h"

namespace {

TEST(FillTemplate, FillsKnownPlaceholdersAndMarksMissingOnes) {
  sdk::i18n::Args args{{"Name", "main"}, {"Count", "3"}};
  EXPECT_EQ(sdk::i18n::FillTemplate("Catalog {{.Name}} has {{ .Count }} items", args), "Catalog main has 3 items");
  EXPECT_EQ(sdk::i18n::FillTemplate("{{.Missing}}!", args), "<no value>!");
  EXPECT_EQ(sdk::i18n::FillTemplate("no placeholder {{", args), "no placeholder {{");
}

TEST(HostTranslator, EnglishIsTheDefault) {
  EXPECT_EQ(sdk::i18n::T("OK"), "OK");
  EXPECT_EQ(sdk::i18n::T("an id no catalog holds {{.X}}", {{"X", "y"}}), "an id no catalog holds y");
}

}  // namespace
