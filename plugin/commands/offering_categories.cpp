// offering categories of offerings: the category choices of the global
// catalog, the categories one offering is in, and adding one to an offering.
#include <algorithm>
#include <string>
#include <vector>

#include "plugin/commands/offering_actions.h"
#include "plugin/commands/offering_rules.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"
#include "plugin/models/category.h"
#include "plugin/models/stored.h"
#include "plugin/views/category_views.h"
#include "sdk/common/text.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

namespace {

using models::CategoryEntry;

sdk::Result<std::vector<CategoryEntry>> FetchCategories(api::KantileEndpoint& client) {
  auto answer = client.GetCategories();
  if (!answer) return std::unexpected(answer.error());
  return models::ReadCategories(*answer);
}

// Entries as JSON, the entries the service sent; an empty list is [].
models::JSON ListJSON(const std::vector<CategoryEntry>& entries) {
  models::JSON out = models::JSON::array();
  for (const auto& e : entries) out.push_back(e.whole);
  return out;
}

// Entries as JSON, or null for none.
models::JSON EntriesJSON(const std::vector<CategoryEntry>& entries) {
  if (entries.empty()) return nullptr;
  return ListJSON(entries);
}

// The one offering that the catalog and offering texts name, with the ID of
// its catalog.
struct FoundOffering {
  std::string catalogID;
  models::Offering offering;
};

sdk::Result<FoundOffering> FindOffering(api::KantileEndpoint& client, const std::string& catalog,
                                        const std::string& offering) {
  auto result = client.Search(catalog, offering, "");
  if (!result) return std::unexpected(result.error());
  if (result->size() != 1) return std::unexpected(errors::ErrCatalogNotFound());
  auto& only = result->front();
  if (only.Offerings.size() != 1) return std::unexpected(errors::ErrOfferingNotFound());
  return FoundOffering{only.ID, std::move(only.Offerings.front())};
}

bool Holds(const std::vector<std::string>& tags, const std::string& tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The tag a category text stands for: the first tag of an entry whose English
// name equals the text ignoring letter case, or a tag equal to the text. The
// last match over all entries wins.
sdk::Result<std::string> ResolveTag(const std::vector<CategoryEntry>& entries, const std::string& text) {
  // Fixed English text.
  const char* kNotACategory = "the tag provided is not a valid ID for a category";
  if (text.empty()) return sdk::Fail(kNotACategory);
  const std::string lowered = sdk::UnicodeLower(text);
  std::string chosen;
  for (const auto& entry : entries) {
    if (sdk::UnicodeLower(entry.name) == lowered) {
      if (entry.tags.empty()) {
        return sdk::Fail(i18n::T("The category {{.Category}} has no tag to add.",
                                 {{"Category", sdk::terminal::EntityNameColor(entry.name)}}));
      }
      chosen = entry.tags.front();
    }
    if (Holds(entry.tags, text)) chosen = text;
  }
  if (chosen.empty()) return sdk::Fail(kNotACategory);
  return chosen;
}

}  // namespace

sdk::Status offeringCategoryOptions(cli::Context& context) {
  const std::string output = context.Value("output");
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());

  auto answer = p->client.GetCategories();
  if (!answer) return std::unexpected(answer.error());
  auto entries = models::ReadCategories(*answer);
  if (!entries) return std::unexpected(entries.error());
  if (IsJSONOutput(output)) {
    // The list as the service sent it: null only when it sent none.
    const bool sent = *answer && !(*answer)->is_null();
    cliutils::WriteJSON(context, sent ? ListJSON(*entries) : models::JSON(nullptr));
    return {};
  }
  views::PrintCategories(*p->ui, *entries);
  return {};
}

sdk::Status offeringCategories(cli::Context& context) {
  const std::string output = context.Value("output");
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& labels = flags::SharedLabels();
  auto offeringText = offering::ReadFlag(context, "offering", labels.OfferingID, offering::Read::Silent);
  if (!offeringText) return std::unexpected(offeringText.error());
  auto catalogText = offering::ReadFlag(context, "catalog", labels.CatalogNameOrID, offering::Read::Reported);
  if (!catalogText) return std::unexpected(catalogText.error());

  auto found = FindOffering(p->client, *catalogText, *offeringText);
  if (!found) return std::unexpected(found.error());
  auto entries = FetchCategories(p->client);
  if (!entries) return std::unexpected(entries.error());

  // An entry is listed once for every pair of equal tags.
  std::vector<CategoryEntry> matching;
  for (const auto& entry : *entries) {
    for (const auto& mine : found->offering.Tags) {
      for (const auto& theirs : entry.tags) {
        if (mine == theirs) matching.push_back(entry);
      }
    }
  }

  if (IsJSONOutput(output)) {
    cliutils::WriteJSON(context, EntriesJSON(matching));
    return {};
  }
  if (matching.empty()) {
    // Fixed English text.
    p->ui->Say("No categories found. Run " +
               sdk::terminal::HighlightCommand("zoltcloud catalog offering category-options") + " and " +
               sdk::terminal::HighlightCommand("zoltcloud catalog offering add-category") +
               " to add a category to your offering.");
    return {};
  }
  p->ui->Ok();
  views::PrintCategories(*p->ui, matching);
  return {};
}

sdk::Status offeringAddCategory(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& labels = flags::SharedLabels();
  auto offeringText = offering::ReadFlag(context, "offering", labels.OfferingID, offering::Read::Silent);
  if (!offeringText) return std::unexpected(offeringText.error());
  auto catalogText = offering::ReadFlag(context, "catalog", labels.CatalogNameOrID, offering::Read::Silent);
  if (!catalogText) return std::unexpected(catalogText.error());
  auto categoryText = offering::ReadFlag(context, "category", labels.CategoryTag, offering::Read::Silent);
  if (!categoryText) return std::unexpected(categoryText.error());

  // The tag is settled before the offering is looked for.
  auto entries = FetchCategories(p->client);
  if (!entries) return std::unexpected(entries.error());
  auto tag = ResolveTag(*entries, *categoryText);
  if (!tag) return std::unexpected(tag.error());

  auto found = FindOffering(p->client, *catalogText, *offeringText);
  if (!found) return std::unexpected(found.error());
  // The search rebuilds the offering's kinds; what goes back is the offering
  // as the service stores it, every member it sent, with only the tag added.
  auto stored = p->client.GetStoredOffering(found->catalogID, found->offering.ID);
  if (!stored) return std::unexpected(stored.error());
  if (Holds(stored->record.Tags, *tag)) {
    // Fixed English text.
    p->ui->Say("the tag provided is already in use for this offering");
    return {};
  }
  models::AddTag(*stored, *tag);
  return p->client.UpdateOffering(found->catalogID, found->offering.ID, *stored);
}

}  // namespace kt::commands
