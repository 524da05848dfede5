// filter get, options, delete, create: visibility filters of the account and of catalogs.
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "plugin/commands/filter_actions.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"
#include "plugin/models/category.h"
#include "plugin/models/stored.h"
#include "plugin/views/filter_views.h"
#include "sdk/common/text.h"

namespace kt::commands {

namespace {

// The rule flags of filter create and the key each rule is stored under.
struct RuleFlag {
  const char* flag;
  const char* key;
};
// Most keys are the flag with underscores for hyphens, but offering-format is stored as
// format_kind, so the key can't be derived from the flag. The category flag is absent because its
// values must first be resolved to tags.
constexpr RuleFlag kRuleFlags[] = {
    {"provider", "provider"},          {"pricing-plan", "pricing_plan"},
    {"compliance", "compliance"},      {"release", "release"},
    {"offering-format", "format_kind"}, {"deployment-target", "deployment_target"},
    {"type", "type"},
};

// "1", "t", "true" and "0", "f", "false", after lower-casing.
sdk::Result<bool> ParseIncludeAll(const std::string& text) {
  const std::string lowered = sdk::UnicodeLower(text);
  if (lowered == "1" || lowered == "t" || lowered == "true") return true;
  if (lowered == "0" || lowered == "f" || lowered == "false") return false;
  return sdk::Fail(i18n::T("The --include-all value \"{{.Value}}\" is not a boolean. Use true or false.",
                           {{"Value", lowered}}));
}

// The category entries of the global catalog, their shape checked.
sdk::Result<std::vector<models::CategoryEntry>> FetchCategories(api::KantileEndpoint& client) {
  auto answer = client.GetCategories();
  if (!answer) return std::unexpected(answer.error());
  return models::ReadCategories(*answer);
}

// Each piece of a comma-separated list of Pandex entries resolved to its ID.
sdk::Result<std::optional<models::FilterTerms>> ResolveObjects(api::KantileEndpoint& client,
                                                                const std::string& list) {
  // No list gives an empty optional rather than terms without entries, so the filter then carries
  // no ID list at all.
  if (list.empty()) return std::optional<models::FilterTerms>();
  models::FilterTerms terms;
  for (const auto& piece : cliutils::SplitOnCommas(list)) {
    // An empty piece would read the search listing as if it were an entry.
    if (piece.empty()) {
      return sdk::Fail(
          "Could not find offering . There is only support at the moment for ID's and programmatic name");
    }
    // Pieces are looked up one by one and the first failure ends the whole list; order and
    // repeated pieces are kept.
    auto id = client.SearchForPXObject(piece);
    if (!id) return std::unexpected(id.error());
    terms.SearchTerms.push_back(*id);
  }
  return std::optional<models::FilterTerms>(std::move(terms));
}

// Category pieces by English name (any letter case: the entry's first tag) or
// by exact tag (the piece itself).
sdk::Result<std::vector<std::string>> ResolveCategories(api::KantileEndpoint& client, const std::string& list) {
  auto entries = FetchCategories(client);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> terms;
  for (const auto& piece : cliutils::SplitOnCommas(list)) {
    const std::string lowered = sdk::UnicodeLower(piece);
    const std::size_t before = terms.size();
    for (const auto& entry : *entries) {
      if (sdk::UnicodeLower(entry.name) == lowered && !entry.tags.empty()) terms.push_back(entry.tags.front());
      for (const auto& tag : entry.tags)
        if (tag == piece) terms.push_back(piece);
    }
    if (terms.size() == before) {
      return sdk::Fail(fmt::format(
          "Could not validate category \"{}\". Pleaes verify value by running \"zoltcloud catalog offering "
          "category-options\". Either name or a tag value is valid",
          piece));
    }
  }
  return terms;
}

// Stores the settings as the catalog's filter, or as the account's after the
// permission test.
sdk::Status StoreFilter(api::KantileEndpoint& client, const std::string& catalogText,
                        models::FilterSettings settings) {
  if (!catalogText.empty()) {
    // The catalog goes back as the service sent it, only its filter new.
    auto catalog = client.GetStoredCatalog(catalogText);
    if (!catalog) return std::unexpected(catalog.error());
    models::SetCatalogFilters(*catalog, std::move(settings));
    return client.UpdateCatalog(*catalog);
  }
  auto landing = client.GetLandingContext();
  if (!landing) return std::unexpected(landing.error());
  if (!landing->CanManageAccount) return std::unexpected(errors::ErrNoPermissionAccountFilter());
  return client.SetAccountFilter(models::AccountFilter{std::move(settings)});
}

// The category rule's terms replaced by the names of the categories whose
// tags they are, in the order of the category entries.
sdk::Status NameCategoryTerms(api::KantileEndpoint& client, models::FilterSettings& filter) {
  // find is used because operator[] would insert an empty category rule into a filter that has
  // none.
  auto rule = filter.CategoryFilters.find("category");
  if (rule == filter.CategoryFilters.end() || (!rule->second.Include && !rule->second.Filter)) return {};
  auto entries = FetchCategories(client);
  if (!entries) return std::unexpected(entries.error());
  // A rule with Include set but no terms gets this far; it reads as an empty list and ends up with
  // an empty list of names.
  const std::vector<std::string> terms = rule->second.Filter ? rule->second.Filter->SearchTerms
                                                             : std::vector<std::string>();
  models::FilterTerms names;
  // The entries form the outer loop, which sets the order: terms b, a with entries A (tag a) and B
  // (tag b) give A, B. A term that is no entry's tag drops out, and an entry matched by two terms
  // is named twice.
  for (const auto& entry : *entries)
    for (const auto& term : terms)
      for (const auto& tag : entry.tags)
        if (tag == term) names.SearchTerms.push_back(entry.name);
  rule->second.Filter = std::move(names);
  return {};
}

// Overwrites each ID with the object's English display name, at one request per ID; an absent list
// stays absent. After a failure the earlier IDs are already replaced, so the caller must not go on
// using the list as IDs.
sdk::Status NameObjects(api::KantileEndpoint& client, std::optional<models::FilterTerms>& list) {
  if (!list) return {};
  for (auto& id : list->SearchTerms) {
    auto object = client.GetPXObject(id);
    if (!object) return std::unexpected(object.error());
    id = object->OverviewUI.En.DisplayName;
  }
  return {};
}

}  // namespace

// Reads the filter of the named catalog, or the account's when no catalog is given, and works on a
// local copy that is never stored back.
sdk::Status filterGet(cli::Context& context) {
  const std::string catalogText = context.Value("catalog");
  const bool json = IsJSONOutput(context.Value("output"));
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());

  models::FilterSettings filter;
  if (!catalogText.empty()) {
    auto catalog = p->client.GetCatalog(catalogText);
    if (!catalog) return std::unexpected(catalog.error());
    filter = std::move(catalog->CatalogFilters);
  } else {
    auto account = p->client.GetAccountFilter();
    if (!account) return std::unexpected(account.error());
    filter = std::move(account->AccountFilter);
  }
  // JSON is written before the renaming below, so it holds the stored tags and IDs, while the
  // printed view shows names.
  if (json) {
    cliutils::WriteJSON(context, models::ToJSON(filter));
    return {};
  }
  if (auto st = NameCategoryTerms(p->client, filter); !st) return st;
  if (auto st = NameObjects(p->client, filter.IDFilter.Include); !st) return st;
  if (auto st = NameObjects(p->client, filter.IDFilter.Exclude); !st) return st;
  views::PrintFilters(*p->ui, filter);
  return {};
}

// All choices but the categories are fixed lists held here; the categories come from the service,
// and failing to read them fails the command even though the other lists are known.
sdk::Status filterOptions(cli::Context& context) {
  const bool json = IsJSONOutput(context.Value("output"));
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());

  models::AvailableFilters filters;
  filters.FormatKindFilters = {"ves_sora", "helm", "terraform"};
  filters.TargetFilters = {"target_kbx", "target_ocx"};
  filters.ProviderFilters = {"zolt_created", "bitnami_created", "zolt_community", "zolt_third_party",
                             "zolt_experimental"};
  filters.PricingFilters = {"lite", "free"};
  filters.ComplianceFilters = {"eu_access", "hipaa", "rc_compatible", "service_endpoint_supported"};
  filters.ReleaseFilters = {"zolt_beta", "dedicated", "zolt_deprecated"};
  filters.TypeFilters = {"iaas", "offering", "service", "template", "runtime"};

  auto answer = p->client.GetCategories();
  if (!answer) return std::unexpected(answer.error());
  auto entries = models::ReadCategories(*answer);
  if (!entries) return std::unexpected(entries.error());
  // An answer that isn't null marks the list as given even if it has no entries, which keeps an
  // empty list apart from a null answer.
  if (*answer && !(*answer)->is_null()) filters.CategoryFilters.SetGiven();
  for (auto& entry : *entries) filters.CategoryFilters.push_back(std::move(entry.whole));

  if (json) {
    cliutils::WriteJSON(context, models::ToJSON(filters));
    return {};
  }
  views::PrintFilterLabels(*p->ui, filters);
  return {};
}

// No delete request is made: a filter with IncludeAll set and no rules is stored over the present
// one, for the catalog or, without one, for the account.
sdk::Status filterDelete(cli::Context& context) {
  const std::string catalogText = context.Value("catalog");
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());
  models::FilterSettings whole;
  whole.IncludeAll = true;
  if (auto st = StoreFilter(p->client, catalogText, std::move(whole)); !st) return st;
  p->ui->Ok();
  return {};
}

// Gathers the flag texts, turns them into one FilterSettings and stores it in a single last step.
// An unknown category or entry therefore ends the command before the present filter is touched.
sdk::Status filterCreate(cli::Context& context) {
  std::vector<std::pair<const char*, std::string>> rules;
  for (const auto& rule : kRuleFlags) rules.emplace_back(rule.key, context.Value(rule.flag));
  const std::string categoryText = context.Value("category");
  const std::string catalogText = context.Value("catalog");
  const std::string includeText = context.Value("include-list");
  const std::string excludeText = context.Value("exclude-list");
  auto includeAllText =
      cliutils::GetFlagOrArg(context, context.Args(), "include-all", flags::SharedLabels().IncludeAll, 0, "true");
  if (!includeAllText) return std::unexpected(includeAllText.error());
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());

  auto includeAll = ParseIncludeAll(*includeAllText);
  if (!includeAll) return std::unexpected(includeAll.error());
  models::FilterSettings settings;
  settings.IncludeAll = *includeAll;
  // The rules work against the base setting: with --include-all true they get Include false and
  // take matches away, with false they get Include true and add them. The one direction holds for
  // the category rule and all rules of kRuleFlags, but not for the two ID lists.
  const bool direction = !*includeAll;

  auto include = ResolveObjects(p->client, includeText);
  if (!include) return std::unexpected(include.error());
  auto exclude = ResolveObjects(p->client, excludeText);
  if (!exclude) return std::unexpected(exclude.error());
  settings.IDFilter.Include = std::move(*include);
  settings.IDFilter.Exclude = std::move(*exclude);

  if (!categoryText.empty()) {
    auto terms = ResolveCategories(p->client, categoryText);
    if (!terms) return std::unexpected(terms.error());
    settings.CategoryFilters["category"] = models::CategoryFilter{direction, models::FilterTerms{std::move(*terms)}};
  }
  // An unused flag must leave no rule behind, hence the skip on empty text. A text such as
  // "lite,free" for pricing-plan becomes two terms under pricing_plan; the values are not compared
  // with the lists in filterOptions.
  for (auto& [key, text] : rules) {
    if (text.empty()) continue;
    settings.CategoryFilters[key] =
        models::CategoryFilter{direction, models::FilterTerms{cliutils::SplitOnCommas(text)}};
  }

  if (auto st = StoreFilter(p->client, catalogText, std::move(settings)); !st) return st;
  p->ui->Ok();
  return {};
}

}  // namespace kt::commands
