/*
 * Turns a table of names and message templates into shared error objects held in one map for the
 * life of the process. The first accessor call, or Init, builds the map in Entries; after that
 * each accessor is only a lookup that returns a reference into it. The entry name ties the parts
 * together: it is the map key, the kind of the error and the name of the accessor function, so a
 * table row and its macro line must spell it alike.
 */
#include "plugin/errors/errors.h"

#include <map>
#include <string>

#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::errors {

namespace {

// Entry name and message template.
struct Row {
  // Serves as both the lookup key and the kind of the finished error, which Is() compares, so
  // changing it changes how callers recognise the entry.
  const char* name;
  // Placeholders such as {{.Login}} are filled when the map is built; each needs a key of the same
  // name in the argument list in Entries.
  const char* message;
};

// Used by two rows, so an edit here changes both messages. The two entries still stay distinct for
// Is(), because their kinds come from the row names.
constexpr const char* kPublishNotApproved =
    "Your account has not been granted permission to publish this offering to Zolters. This requires compliance "
    "work and business approval.";

// A new error needs a row here, a KT_ERROR_ENTRY line below and a declaration in the header. Row
// order has no effect on lookup, since the map sorts by name. Names must be unique: emplace keeps
// the first row of a name and drops a later one.
constexpr Row kRows[] = {
    {"ErrNotLoggedIn",
     "You are not logged in and cannot run this command. Please run {{.Login}} or {{.LoginSSO}} first."},
    {"ErrResourceGroupRequired",
     "Resource group required. run command {{.TargetResourceGroups}} to target a resource group. run "
     "{{.ListResourceGroups}} to see available groups."},
    {"ErrVersionLocatorRequired",
     "The version-locator flag is required. Use the command {{.Command}} to find the version locator."},
    {"ErrNotDraftVersion",
     "This command can only be used on draft versions. You can create a new draft version by running command "
     "{{.CreateDraft}}."},
    {"ErrNotPublishedVersion", "This command can only be used on published versions."},
    {"ErrNotDeprecatedVersion", "This command can only be used on deprecated versions."},
    {"ErrCatalogNotFound",
     "Could not find the catalog specified. Please make sure to input valid ID or name of the catalog. If the name "
     "has spaces in it, please provide the full name in quotes."},
    {"ErrCatalogAmbiguous",
     "More than one catalog matches the name provided. Please provide more specific name. The catalog ID is also a "
     "viable value."},
    {"ErrOfferingNotFound",
     "Could not find the offering specified. Please make sure to input valid ID or name of the offering. If the "
     "name has spaces in it, please provide the full name in quotes."},
    {"ErrOfferingAmbiguous",
     "More than one offering matches the name provided. Please provide more specific name. The offering ID is also "
     "a viable value."},
    {"ErrCatalogNameRequired", "You must provide a catalog name, using the flag --name."},
    {"ErrCatalogFlagRequired", "If not targeting the public catalog, you must provide the --catalog flag"},
    {"ErrTooManySearchArguments",
     "Other than the flags available, you can provide only one search argument. If it's multpile words, put it in "
     "quotes"},
    {"ErrNoPermissionCreateCatalog",
     "You do not have the permission to create a catalog in this account. Contact an account administrator to "
     "request IAM editor permission in the Vendrel service."},
    {"ErrNoPermissionDeleteCatalog",
     "You do not have the permission to delete this catalog. Contact an account administrator to request IAM editor "
     "permission in the Vendrel servie."},
    {"ErrNoPermissionCreateWorkspace",
     "You do not have the permission to create a workspace, which is necessary to validate an offering. Contact an "
     "account administrator to request IAM manager permission in the Rillwork service."},
    {"ErrNoPermissionPromote",
     "You do not have the permission to promote an offering. Contact an account administrator to request IAM "
     "promote permission in the Vendrel service."},
    {"ErrPublishToZoltNotApproved", kPublishNotApproved},
    {"ErrPublishToPublicNotApproved", kPublishNotApproved},
    {"ErrNoPermissionAccountFilter",
     "You do not have the permission to create an account-level filter. Contact an account administrator to "
     "request IAM administrator permission in the Vendrel service."},
    {"ErrInvalidInput",
     "Invalid input. For a list of required parameters, see documentation for the catalog entry model."},
    {"ErrUnableToParseJSON", "Unable to parse JSON"},
    {"ErrUnableToReadFile", "Unable to read the file"},
    {"ErrCreatingCSVFile", "Error Creating CSV File. Try again"},
    {"ErrWritingFile", "Error Writing to File. Try again"},
};

using Catalog = std::map<std::string, sdk::Error, std::less<>>;

// The entries, made once with the English translation function whatever
// locale the run later installs.
const Catalog& Entries() {
  // A function-local static is initialised by the first caller while concurrent callers wait, so
  // the map is built once and then only read. That is why the accessors can hand out references
  // without a lock.
  static const Catalog catalog = [] {
    auto english = i18n::initWithLocale("en_US");
    // One argument list serves all rows, and each template picks the keys it names: ErrNotLoggedIn
    // uses Login and LoginSSO, ErrNotDraftVersion uses CreateDraft. HighlightCommand runs here,
    // during the build, so the text it returns at that moment is what goes into the messages for
    // the rest of the run.
    const i18n::Args commands = {
        {"Login", sdk::terminal::HighlightCommand("'zoltcloud login'")},
        {"LoginSSO", sdk::terminal::HighlightCommand("'zoltcloud login -sso'")},
        {"TargetResourceGroups", sdk::terminal::HighlightCommand("'zoltcloud target -g <name>'")},
        {"ListResourceGroups", sdk::terminal::HighlightCommand("'zoltcloud resource groups'")},
        {"Command", sdk::terminal::HighlightCommand("'zoltcloud catalog offering list --catalog <NAME or ID>'")},
        {"CreateDraft", sdk::terminal::HighlightCommand("'zoltcloud catalog offering create-draft'")},
    };
    Catalog out;
    // The row name is passed twice, as map key and as error kind, which keeps the two equal.
    for (const auto& row : kRows) out.emplace(row.name, sdk::Error(english(row.message, commands), row.name));
    return out;
  }();
  return catalog;
}

// The name must have a row in kRows, because the result of find is dereferenced directly. The
// transparent comparator std::less<> lets the string_view be looked up without making a
// std::string. The reference stays valid because the map never changes after its construction.
const sdk::Error& Entry(std::string_view name) { return Entries().find(name)->second; }

}  // namespace

// Called only for its side effect of building the map; a repeated call finds it built and does
// nothing more.
void Init() { (void)Entries(); }

// Writes one accessor whose lookup key is its own name as text: KT_ERROR_ENTRY(ErrInvalidInput)
// defines ErrInvalidInput(), which calls Entry("ErrInvalidInput"). The compiler does not compare
// that text with the table.
#define KT_ERROR_ENTRY(name) \
  const sdk::Error& name() { return Entry(#name); }

// These lines match the rows of kRows one for one; keep both lists in step when adding or renaming
// an entry.
KT_ERROR_ENTRY(ErrNotLoggedIn)
KT_ERROR_ENTRY(ErrResourceGroupRequired)
KT_ERROR_ENTRY(ErrVersionLocatorRequired)
KT_ERROR_ENTRY(ErrNotDraftVersion)
KT_ERROR_ENTRY(ErrNotPublishedVersion)
KT_ERROR_ENTRY(ErrNotDeprecatedVersion)
KT_ERROR_ENTRY(ErrCatalogNotFound)
KT_ERROR_ENTRY(ErrCatalogAmbiguous)
KT_ERROR_ENTRY(ErrOfferingNotFound)
KT_ERROR_ENTRY(ErrOfferingAmbiguous)
KT_ERROR_ENTRY(ErrCatalogNameRequired)
KT_ERROR_ENTRY(ErrCatalogFlagRequired)
KT_ERROR_ENTRY(ErrTooManySearchArguments)
KT_ERROR_ENTRY(ErrNoPermissionCreateCatalog)
KT_ERROR_ENTRY(ErrNoPermissionDeleteCatalog)
KT_ERROR_ENTRY(ErrNoPermissionCreateWorkspace)
KT_ERROR_ENTRY(ErrNoPermissionPromote)
KT_ERROR_ENTRY(ErrPublishToZoltNotApproved)
KT_ERROR_ENTRY(ErrPublishToPublicNotApproved)
KT_ERROR_ENTRY(ErrNoPermissionAccountFilter)
KT_ERROR_ENTRY(ErrInvalidInput)
KT_ERROR_ENTRY(ErrUnableToParseJSON)
KT_ERROR_ENTRY(ErrUnableToReadFile)
KT_ERROR_ENTRY(ErrCreatingCSVFile)
KT_ERROR_ENTRY(ErrWritingFile)

#undef KT_ERROR_ENTRY

}  // namespace kt::errors
