// The error catalog: English texts with the commands filled in, identities.
#include <gtest/gtest.h>

#include <set>

#include "plugin/errors/errors.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::errors {
namespace {

// Init() runs while German is installed and English returns before the messages are read. If an
// entry took its text from the locale in force when it was made, the comparisons below would meet
// German wording and fail.
TEST(ErrorCatalog, EnglishWhateverLocaleIsInstalledAndCommandsFilledIn) {
  // Messages are compared as plain text, so colours go off before the entries are made; escape
  // codes around a command would break the exact matches.
  sdk::terminal::SetColorsEnabledForTesting(false);
  // Another language installed before the entries are first made.
  i18n::Install(i18n::initWithLocale("de_DE"));
  // Proves that the German catalog really translates this text. Without it the test could pass
  // even if entries followed the locale, because an untranslated text falls out the same in both
  // languages.
  ASSERT_NE(i18n::T("Unable to parse JSON"), "Unable to parse JSON");
  Init();
  // English goes back in for whatever runs later in the same process, since the installed locale
  // is shared state.
  i18n::Install(i18n::initWithLocale("en_US"));

  EXPECT_EQ(ErrNotLoggedIn().message,
            "You are not logged in and cannot run this command. Please run 'zoltcloud login' or "
            "'zoltcloud login -sso' first.");
  EXPECT_EQ(ErrNotDraftVersion().message,
            "This command can only be used on draft versions. You can create a new draft version by running "
            "command 'zoltcloud catalog offering create-draft'.");
  EXPECT_EQ(ErrResourceGroupRequired().message,
            "Resource group required. run command 'zoltcloud target -g <name>' to target a resource group. run "
            "'zoltcloud resource groups' to see available groups.");
  EXPECT_EQ(ErrVersionLocatorRequired().message,
            "The version-locator flag is required. Use the command 'zoltcloud catalog offering list --catalog "
            "<NAME or ID>' to find the version locator.");
  EXPECT_EQ(ErrUnableToParseJSON().message, "Unable to parse JSON");
  EXPECT_TRUE(ErrNoPermissionDeleteCatalog().message.ends_with("in the Vendrel servie."));
  // This match and the one above go letter by letter, so a change to the catalog wording has to be
  // made here as well.
  EXPECT_NE(ErrTooManySearchArguments().message.find("multpile"), std::string::npos);
}

TEST(ErrorCatalog, EntriesAreDistinctByIdentity) {
  // The list is kept by hand: a new catalog entry is covered once it is added here.
  const sdk::Error* all[] = {
      &ErrNotLoggedIn(), &ErrResourceGroupRequired(), &ErrVersionLocatorRequired(), &ErrNotDraftVersion(),
      &ErrNotPublishedVersion(), &ErrNotDeprecatedVersion(), &ErrCatalogNotFound(), &ErrCatalogAmbiguous(),
      &ErrOfferingNotFound(), &ErrOfferingAmbiguous(), &ErrCatalogNameRequired(), &ErrCatalogFlagRequired(),
      &ErrTooManySearchArguments(), &ErrNoPermissionCreateCatalog(), &ErrNoPermissionDeleteCatalog(),
      &ErrNoPermissionCreateWorkspace(), &ErrNoPermissionPromote(), &ErrPublishToZoltNotApproved(),
      &ErrPublishToPublicNotApproved(), &ErrNoPermissionAccountFilter(), &ErrInvalidInput(),
      &ErrUnableToParseJSON(), &ErrUnableToReadFile(), &ErrCreatingCSVFile(), &ErrWritingFile()};
  std::set<std::string> kinds;
  for (const auto* e : all) {
    EXPECT_FALSE(e->message.empty());
    // A "{{" left in a message means that a template placeholder was not filled in.
    EXPECT_EQ(e->message.find("{{"), std::string::npos) << e->kind;
    kinds.insert(e->kind);
  }
  // The set drops duplicates, so two entries sharing a kind would make it smaller than the 25
  // entries listed.
  EXPECT_EQ(kinds.size(), std::size(all));
  EXPECT_EQ(ErrCatalogNotFound().kind, "ErrCatalogNotFound");

  // Same text, different entries.
  EXPECT_EQ(ErrPublishToZoltNotApproved().message, ErrPublishToPublicNotApproved().message);
  // Equal messages must not be enough for Is(), or a caller could not tell these two refusals
  // apart.
  EXPECT_FALSE(Is(ErrPublishToZoltNotApproved(), ErrPublishToPublicNotApproved()));
  // A copy returned by a caller is still the entry; an ad-hoc error with the same text is not.
  sdk::Error returned = ErrCatalogNotFound();
  EXPECT_TRUE(Is(returned, ErrCatalogNotFound()));
  // Building an error from the message alone leaves out the entry's kind, which is why it does not
  // match.
  EXPECT_FALSE(Is(sdk::Error(ErrCatalogNotFound().message), ErrCatalogNotFound()));
}

}  // namespace
}  // namespace kt::errors
