// The shared flag definitions and translated labels that every command uses.
// They are made in English at start-up and re-made by Reload once the run's
// locale is known; the command tree copies them when it is built.
#pragma once

#include <string>

#include "plugin/cli/command.h"
#include "plugin/framework/behavior.h"

namespace kt::flags {

using cli::Flag;

struct SharedFlags {
  Flag Catalog;           // "catalog, c"
  Flag CatalogSearch;     // "catalog, c" of ktsearch
  Flag CatalogFilter;     // "catalog, c" of filter create
  Flag Name;              // "name, n"
  Flag Description;       // "description"
  Flag Public;            // "public" (switch)
  Flag Output;            // "output", JSON only
  Flag OutputSearch;      // "output", JSON and CSV
  Flag Offering;          // "offering, o"
  Flag Version;           // "version, v"
  Flag VersionLocator;    // "version-locator, vl"
  Flag ZipURL;            // "zipurl"
  Flag IncludeConfig;     // "include-config" (switch)
  Flag TargetVersion;     // "target-version"
  Flag Cluster;           // "cluster"
  Flag Namespace;         // "namespace, n"
  Flag OverrideValues;    // "override-values"
  Flag WorkspaceName;     // "workspace-name"
  Flag WorkspaceTags;     // "workspace-tags"
  Flag CategoryOffering;  // "category" of offering add-category
  Flag CategoryFilter;    // "category" of filter create
  Flag IncludeAll;        // "include-all"
  Flag IncludeList;       // "include-list"
  Flag ExcludeList;       // "exclude-list"
  Flag Provider;          // "provider"
  Flag PricingPlan;       // "pricing-plan"
  Flag Compliance;        // "compliance"
  Flag Release;           // "release"
  Flag OfferingFormat;    // "offering-format"
  Flag DeploymentTarget;  // "deployment-target"
  Flag TypeFilter;        // "type" of filter create
  Flag TypeSearch;        // "type" of ktsearch
  Flag Kind;              // "kind, k"
  Flag Region;            // "region,r"
  Flag Price;             // "price, p"
  Flag Tag;               // "tag, t"
  Flag Global;            // "global" (switch)
  Flag SortBy;            // "sort-by"
  Flag Reverse;           // "reverse" (switch)
  Flag Col;               // "col"
  Flag Fields;            // "fields"
};

struct Labels {
  std::string ManageCatalogs;        // application description
  std::string CatalogCategory;       // "Catalog Management Commands"
  std::string OfferingCategory;      // "Offering Management Commands"
  std::string InfoCategory;          // "Information Category"
  std::string CatalogNameOrID;       // description of --catalog reads
  std::string OfferingID;            // description of --offering reads
  std::string CatalogName;           // description of the --name read
  std::string Description;           // description of the --description read
  std::string VersionName;           // description of the --version read
  std::string ZipURL;                // description of --zipurl reads
  std::string IncludeConfig;         // description of --include-config reads
  std::string TargetVersion;         // description of the --target-version read
  std::string VersionLocator;        // description of --version-locator reads
  std::string ClusterID;             // description of --cluster reads
  std::string NamespaceLabel;        // description of --namespace reads
  std::string OverrideValues;        // description of the --override-values read
  std::string WorkspaceName;         // description of the --workspace-name read
  std::string WorkspaceTags;         // description of the --workspace-tags read
  std::string CategoryTag;           // description of the --category read
  std::string IncludeAll;            // description of the --include-all read
};

// The current definitions and labels (made in English on first use).
const SharedFlags& Shared();
const Labels& SharedLabels();

// Re-makes every definition and label with the installed translation function.
void Reload(const behavior::CommandConstructor& constructor);

// The required form: an extended string flag that embeds a copy of the plain
// definition and has Require set.
Flag RequiredForm(const Flag& plain);

// The example commands filled into texts, coloured when colour output is on.
std::string ListOfferingsCommand();  // 'zoltcloud catalog offering list --catalog <NAME or ID>'
std::string FilterOptionsCommand();  // 'zoltcloud catalog filter options'

}  // namespace kt::flags
