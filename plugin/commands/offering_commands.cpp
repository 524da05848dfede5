// catalog offering ... (22 sub-commands) and its plural copy catalog offerings
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/registry.h"
#include "plugin/framework/flags.h"
#include "plugin/framework/registration.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

// Builds the offering group, in which each leaf joins a name, a help text and a set of flags to
// one action, and returns what PluralizeCommands makes of it. The flag sets follow how an action
// finds its target: by catalog and offering, or by a version locator alone.
std::vector<cli::CommandPtr> RegisterOfferingCommands() {
  using flags::RequiredForm;
  using i18n::T;
  const auto& f = flags::Shared();
  const auto& l = flags::SharedLabels();
  // These two required forms are made once and shared by the leaves that can't work without them.
  // Search takes the plain f.Catalog and f.Offering instead, since there they only narrow the
  // result.
  const auto catalogReq = RequiredForm(f.Catalog);
  const auto offeringReq = RequiredForm(f.Offering);
  // Commands on an existing version take the version locator and no catalog or offering;
  // import-version takes those two because its version is yet to be made. A flag has to be listed
  // on the leaf whose action reads it: offeringAddCategory, for example, reads offering, catalog
  // and category, and all three are required here. List and search name InfoCategory for
  // themselves, while the other leaves pass no category; OfferingCategory at the end belongs to
  // the group. The placeholder in the add-category text is filled while the commands are built.
  auto group = Group(
      "offering", T("View and Modify offering."),
      {
          Leaf("create", T("Create an offering."), {catalogReq, f.ZipURL, f.IncludeConfig}, offeringCreate),
          Leaf("delete", T("Delete an offering."), {catalogReq, offeringReq}, offeringDelete),
          Leaf("import-version", T("Import a new version."),
               {catalogReq, offeringReq, f.ZipURL, f.TargetVersion, f.IncludeConfig}, offeringImportVersion),
          Leaf("get", T("View the details of an offering."), {catalogReq, offeringReq, f.Output}, offeringGet),
          Leaf("preinstall", T("Run the preinstall script for the offering."),
               {f.VersionLocator, f.Cluster, f.Namespace}, offeringPreinstall),
          Leaf("preinstall-status", T("Get the status of the preinstall script."),
               {f.VersionLocator, f.Cluster, f.Namespace, f.Output}, offeringPreinstallStatus),
          Leaf("validate", T("Validate that the installation script for the offering works."),
               {f.VersionLocator, f.Cluster, f.Namespace, f.OverrideValues, f.WorkspaceName, f.WorkspaceTags}, offeringValidate),
          Leaf("validate-status", T("Get the status of the validation."), {f.VersionLocator, f.Output}, offeringValidateStatus),
          Leaf("publish-to-account", T("Make offering visible to all users in the account."), {f.VersionLocator}, offeringPublishToAccount),
          Leaf("publish-to-zolt", T("Make offering visible to all Zolters."), {f.VersionLocator}, offeringPublishToZolt),
          Leaf("publish-to-public", T("Make offering visible to all users on the Zolt Cloud."), {f.VersionLocator}, offeringPublishToPublic),
          Leaf("deprecate", T("Deprecate an offering version."), {f.VersionLocator}, offeringDeprecate),
          Leaf("restore", T("Restore a previously deprecated offering version."), {f.VersionLocator}, offeringRestore),
          Leaf("list", T("Retrieve a list of offerings in a particular catalog."), {catalogReq, f.Output}, offeringList,
               l.InfoCategory),
          Leaf("search",
               T("Get a thorough list of offerings, which you can filter by catalogs, offerings, and versions."),
               {f.Catalog, f.Offering, f.Version, f.Output}, offeringSearch, l.InfoCategory),
          Leaf("create-draft", T("Create a draft copy of an existing version."), {f.VersionLocator}, offeringCreateDraft),
          Leaf("merge-draft", T("Merge draft copy into existing version."), {f.VersionLocator}, offeringMergeDraft),
          Leaf("refresh-version", T("Update the \".tgz\" file of an existing draft copy version."),
               {f.VersionLocator, f.ZipURL, f.IncludeConfig}, offeringRefreshVersion),
          Leaf("delete-version", T("Delete a version of an offering."), {f.VersionLocator}, offeringDeleteVersion),
          Leaf("categories", T("List categories of  a version of an offering."), {catalogReq, offeringReq, f.Output}, offeringCategories),
          Leaf("add-category",
               T("Add a category tag to an offering. You can provide either the category name or tag, which you can "
                 "find by running {{.CategoryOptions}}. The Offerings must be placed in a category to be visible in "
                 "the catalog.",
                 {{"CategoryOptions",
                   sdk::terminal::HighlightCommand("zoltcloud catalog offering category-options")}}),
               {catalogReq, offeringReq, RequiredForm(f.CategoryOffering)}, offeringAddCategory),
          Leaf("category-options", T("Get list of category choices."), {f.Output}, offeringCategoryOptions),
      },
      l.OfferingCategory);
  // The list from PluralizeCommands is returned rather than the group alone, so changes to the
  // leaves have to be made before this call to be part of what it receives.
  return registration::PluralizeCommands(group);
}

}  // namespace kt::commands
