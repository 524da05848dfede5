/*
 * Holds the catalog twice: a list of top-level objects in the order they were added, which
 * searches walk, and a map by ID that also takes in their descendants, which lookups read. A
 * search splits its text into keywords and filters, tests the listed objects one by one, orders
 * pointers to the hits and copies a single page of them into the result. Children are therefore
 * found by ID but are not search hits themselves; they only lend their regions to the object above
 * them. The category tree is kept apart from both and is wrapped in a freshly built object on
 * request.
 */
#include "tools/emulator/pandex_store.h"

#include <algorithm>
#include <functional>
#include <set>

namespace emu {

namespace m = kt::models;

namespace {

// The leading letter keeps texts such as "10:30" as keywords, while "region:us-south" becomes a
// filter.
bool IsFilterKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  }
  return std::isalpha(static_cast<unsigned char>(key[0])) != 0;
}

bool EqualFolded(std::string_view a, std::string_view b) { return ToLower(a) == ToLower(b); }

bool AnyEqual(const std::vector<std::string>& items, std::string_view value) {
  return std::any_of(items.begin(), items.end(), [&](const std::string& s) { return EqualFolded(s, value); });
}

// Regions of an object: the locations of its own deployment metadata and of
// its descendants'.
void CollectRegions(const m::PXobject& o, std::set<std::string>& out) {
  // A missing or non-text location adds nothing, and the set folds repeats: ten plans in one
  // region yield one entry.
  auto loc = o.Metadata.Deployment.find("location");
  if (loc != o.Metadata.Deployment.end() && loc->second.is_string()) out.insert(ToLower(loc->second.get<std::string>()));
  for (const auto& child : o.Children) {
    if (child) CollectRegions(*child, out);
  }
}

// Whether one filter matches; an unknown key is an error.
Outcome<bool> Matches(const m::PXobject& o, const std::string& key, const std::string& value) {
  if (key == "kind") return EqualFolded(o.Kind, value);
  if (key == "name") return EqualFolded(o.Name, value);
  // IDs must match exactly, case included, unlike the names around them.
  if (key == "id") return o.ID == value;
  if (key == "tag" || key == "tags") return AnyEqual(o.Tags, value);
  if (key == "price" || key == "pricing" || key == "pricing_tags") return AnyEqual(o.PricingTags, value);
  if (key == "provider") return EqualFolded(o.Provider.Name, value);
  // The value is compared as text, so "active:yes" matches neither active nor inactive objects.
  if (key == "active") return (o.Active ? "true" : "false") == ToLower(value);
  if (key == "geo" || key == "region" || key == "location") {
    std::set<std::string> regions;
    CollectRegions(o, regions);
    return regions.count(ToLower(value)) > 0;
  }
  // Any other top-level member of the object's JSON form.
  JSON j = m::ToJSON(o);
  // Member names are looked up exactly, and the parser has already lower-cased the key, so only
  // lower-case members can be reached this way.
  auto it = j.find(key);
  // Search passes this error on at once, so it ends the whole search and not just the test of this
  // object.
  if (it == j.end()) return BadRequest("Unsupported search key '" + key + "'");
  if (it->is_string()) return EqualFolded(it->get<std::string>(), value);
  if (it->is_boolean()) return (it->get<bool>() ? "true" : "false") == ToLower(value);
  if (it->is_array()) {
    for (const auto& item : *it) {
      if (item.is_string() && EqualFolded(item.get<std::string>(), value)) return true;
    }
    return false;
  }
  // Numbers, nulls and nested objects compare by their dumped JSON text, so a member holding 5
  // matches the value "5".
  return ToLower(it->dump()) == ToLower(value);
}

// One text or tag containing the keyword is enough; Search demands this for each keyword
// separately.
bool KeywordMatches(const m::PXobject& o, const std::string& keyword) {
  const auto& en = o.OverviewUI.En;
  for (const std::string* text : {&o.Name, &en.DisplayName, &en.Description, &en.LongDescription}) {
    if (ContainsFolded(*text, keyword)) return true;
  }
  return std::any_of(o.Tags.begin(), o.Tags.end(), [&](const std::string& t) { return ContainsFolded(t, keyword); });
}

using SortKey = std::function<std::string(const m::PXobject&)>;

// An unknown name gives nullopt, which Search turns into an error instead of an unsorted answer.
// Kinds and IDs are compared as they stand, so upper-case letters sort before lower-case ones;
// names and labels ignore case.
std::optional<SortKey> SortKeyFor(const std::string& name) {
  std::string n = ToLower(name);
  if (n == "name") return SortKey([](const m::PXobject& o) { return ToLower(o.Name); });
  if (n == "display_name" || n == "displayname" || n == "label") {
    return SortKey([](const m::PXobject& o) { return ToLower(o.OverviewUI.En.DisplayName); });
  }
  if (n == "kind") return SortKey([](const m::PXobject& o) { return o.Kind; });
  if (n == "id") return SortKey([](const m::PXobject& o) { return o.ID; });
  if (n == "provider") return SortKey([](const m::PXobject& o) { return ToLower(o.Provider.Name); });
  // RFC 3339 texts in UTC sort by time.
  if (n == "created") return SortKey([](const m::PXobject& o) { return o.Created.Format(); });
  if (n == "updated") return SortKey([](const m::PXobject& o) { return o.Updated.Format(); });
  return std::nullopt;
}

// The depth counts the levels that stay: 1 keeps these nodes without children, 2 keeps one level
// of children below them. Nodes that are not objects pass through unchanged.
JSON CutDepth(const JSON& nodes, int depth) {
  JSON out = JSON::array();
  for (const auto& node : nodes) {
    JSON copy = node;
    if (copy.is_object() && copy.contains("children")) {
      if (depth <= 1) copy.erase("children");
      else copy["children"] = CutDepth(copy["children"], depth - 1);
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

// Splits at whitespace only, so quotes do not hold words together. The first colon divides a
// filter: "name:a:b" has the value "a:b", while "kind:" and ":x" stay keywords because one side is
// empty.
SearchQuery ParseSearchQuery(std::string_view q) {
  SearchQuery out;
  std::size_t i = 0;
  while (i < q.size()) {
    while (i < q.size() && std::isspace(static_cast<unsigned char>(q[i]))) ++i;
    std::size_t start = i;
    while (i < q.size() && !std::isspace(static_cast<unsigned char>(q[i]))) ++i;
    // Trailing whitespace ends up here with no token left.
    if (start == i) break;
    std::string token(q.substr(start, i - start));
    std::size_t colon = token.find(':');
    if (colon != std::string::npos && colon + 1 < token.size() && IsFilterKey(token.substr(0, colon))) {
      out.filters.emplace_back(ToLower(token.substr(0, colon)), token.substr(colon + 1));
    } else {
      out.keywords.push_back(std::move(token));
    }
  }
  return out;
}

// Each entry is a full copy that still carries its own children. A later object with the same ID
// replaces the earlier one in the map, though not in the top-level list.
void PandexStore::Index(const m::PXobject& object) {
  byID_[object.ID] = object;
  for (const auto& child : object.Children) {
    if (child) Index(*child);
  }
}

void PandexStore::Add(m::PXobject object) {
  // Must come before the move, which leaves the object without usable content.
  Index(object);
  top_.push_back(std::move(object));
}

std::optional<m::PXobject> PandexStore::Get(const std::string& id) const {
  auto it = byID_.find(id);
  if (it == byID_.end()) return std::nullopt;
  return it->second;
}

Outcome<m::PXSearchResult> PandexStore::Search(const SearchRequest& request) const {
  SearchQuery query = ParseSearchQuery(request.q);
  std::optional<SortKey> sortKey;
  if (!request.sortBy.empty()) {
    sortKey = SortKeyFor(request.sortBy);
    // Checked before any object is tested, so a bad sort name is refused even when nothing would
    // match.
    if (!sortKey) {
      return BadRequest("Unsupported sort-by value '" + request.sortBy +
                        "'; use name, display_name, kind, id, provider, created or updated");
    }
  }
  // Filters with the same key are alternatives; different keys must all hold.
  std::map<std::string, std::vector<std::string>> byKey;
  // For example, "kind:service kind:iaas region:us-south" asks for either kind, and in addition
  // for that region.
  for (const auto& [key, value] : query.filters) byKey[key].push_back(value);

  // The pointers stay valid because nothing in this method changes the list they point into.
  std::vector<const m::PXobject*> hits;
  for (const auto& o : top_) {
    if (!request.global && (o.Metadata.UI.Hidden || o.Disabled)) continue;
    // Without keywords and filters both tests hold, so an empty query returns every object that
    // passes the visibility check.
    bool ok = std::all_of(query.keywords.begin(), query.keywords.end(),
                          [&](const std::string& k) { return KeywordMatches(o, k); });
    for (auto it = byKey.begin(); ok && it != byKey.end(); ++it) {
      bool any = false;
      for (const auto& value : it->second) {
        auto hit = Matches(o, it->first, value);
        if (!hit) return std::unexpected(hit.error());
        any = any || *hit;
      }
      ok = any;
    }
    if (ok) hits.push_back(&o);
  }
  if (sortKey) {
    // Stable, so objects with equal keys keep the order in which they were added.
    std::stable_sort(hits.begin(), hits.end(),
                     [&](const m::PXobject* a, const m::PXobject* b) { return (*sortKey)(*a) < (*sortKey)(*b); });
  }
  // Reverses ties too, and without a sort key turns the insertion order around.
  if (request.descending) std::reverse(hits.begin(), hits.end());

  m::PXSearchResult page;
  page.Resources.SetGiven();
  page.Offset = std::max<int64_t>(0, request.offset);
  // A limit of 0 becomes 1 and 1000 becomes 200; the links below repeat the corrected value.
  page.Limit = std::clamp<int64_t>(request.limit, 1, 200);
  page.TotalCount = static_cast<int64_t>(hits.size());
  // An offset past the end gives an empty page that still reports the full count.
  for (int64_t i = page.Offset; i < page.TotalCount && i < page.Offset + page.Limit; ++i) {
    page.Resources.push_back(*hits[static_cast<std::size_t>(i)]);
  }
  std::string base = request.selfPath;
  std::string sep = base.find('?') == std::string::npos ? "?" : "&";
  page.First = base + sep + "_offset=0&_limit=" + std::to_string(page.Limit);
  // With 120 hits and a limit of 50, offset 50 links to offset 100, and offset 100 has no next
  // link because 150 is past the end.
  if (page.Offset + page.Limit < page.TotalCount) {
    page.Next = base + sep + "_offset=" + std::to_string(page.Offset + page.Limit) +
                "&_limit=" + std::to_string(page.Limit);
  }
  return page;
}

m::PXobject PandexStore::Categories(int depth) const {
  m::PXobject o;
  o.ID = "catalog_features_categories";
  o.Name = "catalog_features_categories";
  o.Kind = "ui_categories";
  o.Active = true;
  o.Created = o.Updated = m::Time::FromUnix(1577836800);
  o.OverviewUI.En.DisplayName = "Catalog feature categories";
  o.Metadata.Other.SetGiven();
  // A depth of zero or less serves the whole tree.
  o.Metadata.Other["categories"] = depth > 0 ? CutDepth(categories_, depth) : categories_;
  return o;
}

}  // namespace emu
