/*
 * Builds one table of command-line flag definitions and one of translated labels, and keeps both
 * in a single object that lives until the program ends. The first call to Shared, SharedLabels or
 * Reload creates that object and passes the usage texts and labels through T, so their language is
 * the one installed at that moment. Reload fills the same object again: references handed out
 * earlier stay valid and show the new texts, while a Flag copied earlier keeps its old ones. A new
 * translator must therefore be installed before Reload, and Reload must run before commands copy
 * their flags.
 */
#include "plugin/framework/flags.h"

#include "deploy_settings.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace kt::flags {

namespace {

using i18n::T;

Flag String(const char* name, const std::string& usage) {
  Flag f;
  f.kind = cli::FlagKind::String;
  f.name = name;
  f.usage = usage;
  return f;
}

// A switch takes no value, so a usage line shows it without a placeholder, for example
// "[--public]" when it is optional.
Flag Switch(const char* name, const std::string& usage) {
  Flag f;
  f.kind = cli::FlagKind::Bool;
  f.name = name;
  f.usage = usage;
  return f;
}

// The first argument of T is the lookup id as well as the English wording. Changing a text here,
// even by one blank, asks the translation catalogs for a different entry, so their ids have to
// change with it.
SharedFlags MakeFlags() {
  // Both commands are highlighted once per call and then become part of the finished texts. A
  // colour setting changed afterwards does not reach these texts until Reload runs again.
  const i18n::Args cmd{{"Command", ListOfferingsCommand()}};
  const i18n::Args filterCmd{{"Command", FilterOptionsCommand()}};
  SharedFlags s;
  s.Catalog = String("catalog, c", T("Specify the catalog name or ID."));
  // Catalog, CatalogSearch and CatalogFilter share one name string and differ only in their usage
  // text, because a Flag holds just one. Picking the wrong one for a command gives wrong help but
  // the same option name. The pairs named "output", "category" and "type" work the same way.
  s.CatalogSearch = String("catalog, c",
                           T("If provided, the command will search for the software published by your account. "
                             "Specify the catalog name or ID to search by."));
  s.CatalogFilter = String("catalog, c", T("Specify the catalog name or ID. If NOT specified, the filter will be "
                                           "created on the account level."));
  s.Name = String("name, n", T("Set the name of the catalog that will be created."));
  s.Description = String("description", T("Optional: provide a short description. Provide it in quotes."));
  s.Public = Switch("public",
                    T("Optional: Choose to interact with the public catalog instead of your private catalogs."));
  s.Output = String("output", T("Optional: Specify output format, only JSON is supported now. The default is "
                                "terminal display."));
  s.OutputSearch = String("output", T("Optional: Specify output format. Valid options are \"json\" and \"csv\"."));
  s.Offering = String("offering, o", T("Specify the offering name or ID."));
  s.Version = String("version, v", T("Specify the version."));
  // The key "Command" in cmd has to match the {{.Command}} placeholder in the text, which
  // translated entries must keep too.
  s.VersionLocator = String("version-locator, vl",
                            T("Specify the version locator. To find it, you can run {{.Command}} and search for the "
                              "particular version.",
                              cmd));
  s.ZipURL = String("zipurl", T("Provide a \".tgz\" file containing the offering."));
  s.IncludeConfig = Switch("include-config", T("Optional: If provided, then all configurations values will be "
                                               "included and available to user during consumption."));
  s.TargetVersion = String("target-version",
                           T("Provide a version to go along with the \"tgz\" being imported. This is the version "
                             "that will be displayed to users when they provision this offering."));
  s.Cluster = String("cluster", T("Specify the cluster name or ID."));
  s.Namespace = String("namespace, n", T("Specify the Kubernetes namespace."));
  s.OverrideValues = String("override-values", T("Provide override values. You can provide values either via "
                                                 "\".json\" file, \".txt\" file, or in line json."));
  s.WorkspaceName =
      String("workspace-name", T("Optional. Provide a workspace name. Default is <OfferingName-Date>."));
  s.WorkspaceTags = String("workspace-tags", T("Optional. Provide tags to the workspace."));
  s.CategoryOffering = String("category", T("A category tag ID to add to an offering, to modify where it is "
                                            "displayed in the catalog."));
  // The command is spelled out inside the id here, so it is not highlighted, and a change to
  // FilterOptionsCommand does not alter it. Region below names its command in the same way.
  s.CategoryFilter = String("category", T("Optional: Provide comma separated list of category names or tags you "
                                          "would like to include or exclude. Run \"zoltcloud catalog offering "
                                          "category-options\" to see all options"));
  // This is a string flag although its values are "true" and "false": leaving it out means true,
  // so the user needs a way to say false, which a bare switch cannot express. The default is only
  // described here; String stores none. The address is appended after T returns, which keeps the
  // lookup id the same whatever kDocsURL holds.
  s.IncludeAll = String(
      "include-all",
      T("Default is true if flag not provided. Valid values are \"true\" and \"false\". if true, the filter "
        "defaults to include the whole public catalog, and subsequent filters are exclusions. If false, the "
        "filter excludes the whole public catalog, and subsequent flags are inclusions. Read more at ") +
          std::string(deploy::kDocsURL) + "/docs/account?topic=account-visibility-public-catalog");
  s.IncludeList = String("include-list", T("Optional: Provide comma separated list of offerings IDs or names that "
                                           "must be included in filtered public catalog."));
  s.ExcludeList = String("exclude-list", T("Optional: Provide comma separated list of offerings IDs or names that "
                                           "must be excluded in filtered public catalog."));
  // filterCmd fills the placeholder of this flag and of the six others up to TypeFilter, so
  // renaming the command in FilterOptionsCommand updates all seven texts.
  s.Provider = String("provider", T("Optional: Provide comma separated list of providers you would like to include "
                                    "or exclude. Run {{.Command}} to see all options",
                                    filterCmd));
  s.PricingPlan = String("pricing-plan", T("Optional: Provide comma separated list of pricing plans you would like "
                                           "to include or exclude. Run {{.Command}} to see all options",
                                           filterCmd));
  s.Compliance = String("compliance", T("Optional: Provide comma separated list of compliance categories you would "
                                        "like to include or exclude. Run {{.Command}} to see all options",
                                        filterCmd));
  s.Release = String("release", T("Optional: Provide comma separated list of release categories you would like to "
                                  "include or exclude. Run {{.Command}} to see all options",
                                  filterCmd));
  s.OfferingFormat = String("offering-format", T("Optional: Provide comma separated list of offering formats you "
                                                 "would like to include or exclude. Run {{.Command}} to see all "
                                                 "options",
                                                 filterCmd));
  s.DeploymentTarget = String("deployment-target", T("Optional: Provide comma separated list of deployment targets "
                                                     "you would like to include or exclude. Run {{.Command}} to see "
                                                     "all options",
                                                     filterCmd));
  s.TypeFilter = String("type", T("Optional: Provide comma separated list of types you would like to include or "
                                  "exclude. Run {{.Command}} to see all options",
                                  filterCmd));
  s.TypeSearch = String("type", T("Optional. Default is \"services\". Valid options are \"services\" and "
                                  "\"software\". If \"catalog\" flag is provided, then search will be for software"));
  // From here to Fields the limit to services search exists only in the wording. Neither String
  // nor Switch records such a condition, so a command that takes one of these flags has to check
  // it itself.
  s.Kind = String("kind, k", T("Optional: Flag is Only valid for services search. Provide a comma separated list of "
                               "offering kinds."));
  // The name has no blank after the comma, unlike its neighbours. formatFlag cuts at the comma, so
  // the usage line still reads "--region REGION".
  s.Region = String("region,r", T("Optional: Flag is Only valid for services search. Provide a comma separated list "
                                  "of regions. Run \"zoltcloud tav regions\" for valid list."));
  s.Price = String("price, p", T("Optional: Flag is only valid for services search. Provide a comma separated list "
                                 "of pricing types."));
  // The blank at the end of the text belongs to the lookup id.
  s.Tag = String("tag, t", T("Optional: Flag is only valid for services search. Provide a comma separated list of "
                             "tags. "));
  s.Global = Switch("global", T("Optional: Flag is only valid for services search. Use it to operate in global "
                                "scope"));
  s.SortBy = String("sort-by", T("Optional: Flag is only valid for services search and used to order the search "
                                 "result."));
  s.Reverse = Switch("reverse", T("Optional: Flag is only valid for services search. Use it to reverse order the "
                                  "sorting order."));
  s.Col = String("col", T("Optional: Flag is only valid for services search. It is recommended to use the --fields "
                          "flag instead to customize table."));
  s.Fields = String("fields", T("Optional: Flag is only valid for services search. Customize table(i.e., --fields "
                                "name,kind,metadata.service.iam_compatible"));
  return s;
}

// Labels are finished strings, not flags, and many describe the same option in other words than
// MakeFlags does. Such a pair has two lookup ids and needs two catalog entries, so a change to one
// wording does not carry over to the other.
Labels MakeLabels() {
  Labels l;
  l.ManageCatalogs = T("Manage Zolt Cloud Catalogs.");
  l.CatalogCategory = T("Catalog Management Commands");
  l.OfferingCategory = T("Offering Management Commands");
  l.InfoCategory = T("Information Category");
  l.CatalogNameOrID = T("catalog name or ID");
  l.OfferingID = T("offering ID");
  // This is the same id as the usage text of the Name flag, so both share one translation and
  // should be edited together.
  l.CatalogName = T("Set the name of the catalog that will be created.");
  l.Description = T("Description");
  l.VersionName = T("Version name");
  l.ZipURL = T("Zip URL Flag Value. This is a \"tgz\" file containing the package.");
  l.IncludeConfig = T("Provide this flag to import all configurations items and expose them to the user during "
                      "installation.");
  l.TargetVersion = T("Optional: The application version of the \"tgz\" being imported.");
  l.VersionLocator = T("The version locator is needed to find particular version. You can find it using the "
                       "command: {{.Command}}",
                       {{"Command", ListOfferingsCommand()}});
  l.ClusterID = T("cluster ID");
  l.NamespaceLabel = T("namespace");
  l.OverrideValues = T("Override Values. Must be provided in the form of a json file");
  l.WorkspaceName = T("Optional. Workspace name");
  l.WorkspaceTags = T("Optional. Workspace tags");
  l.CategoryTag = T("valid category tag (i.e., network, storage, ai, dev_ops)");
  l.IncludeAll = T("Include All Flag Value");
  return l;
}

// The member initialisers do the work: creating a State runs MakeFlags first and MakeLabels
// second. Neither uses the result of the other.
struct State {
  SharedFlags flags = MakeFlags();
  Labels labels = MakeLabels();
};

// A function-local static delays the work to the first call, when T can load English by itself. If
// that load throws, the object does not count as created and the next call tries again.
State& TheState() {
  static State s;
  return s;
}

}  // namespace

// The single quotes and the angle brackets are part of the text the user sees. MakeFlags and
// MakeLabels each call this anew.
std::string ListOfferingsCommand() {
  return sdk::terminal::HighlightCommand("'zoltcloud catalog offering list --catalog <NAME or ID>'");
}

std::string FilterOptionsCommand() { return sdk::terminal::HighlightCommand("'zoltcloud catalog filter options'"); }

// Returns the live table. Copy a Flag before changing it for one command, as RequiredForm does.
const SharedFlags& Shared() { return TheState().flags; }
const Labels& SharedLabels() { return TheState().labels; }

// Each table is built completely before it is assigned, so if MakeFlags throws, the old flags
// remain. If this is the first use of the state, the tables are made twice, which costs time but
// gives the same result.
void Reload(const behavior::CommandConstructor& /*constructor*/) {
  TheState().flags = MakeFlags();
  TheState().labels = MakeLabels();
}

// Works on a copy, so the shared definition stays optional for the commands that use it plainly.
// Kind, name, usage and the hidden mark carry over. For Shared().Catalog the usage line then
// changes from "[--catalog CATALOG]" to "--catalog CATALOG".
Flag RequiredForm(const Flag& plain) {
  Flag f = plain;
  f.extended = true;
  f.require = true;
  // Repetition, group and target text are reset so that nothing extended in the plain flag leaks
  // into the required form. A group left in place would move the flag into a set of exclusive
  // alternatives.
  f.repeat = false;
  f.groupID.clear();
  f.targetName.clear();
  return f;
}

}  // namespace kt::flags
