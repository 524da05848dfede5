// Table views of catalogs, offerings, kinds and versions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/models/catalog.h"
#include "plugin/models/offering.h"
#include "plugin/views/tree_table.h"
#include "sdk/terminal/table.h"

namespace kt::views {

// The description a catalog gets when it was created without one.
inline constexpr const char* kEmptyDescription = "__KT_EMPTY_DESCRIPTION__";

void PrintCatalogs(sdk::terminal::Table& table, const std::vector<models::Catalog>& catalogs);
void PrintCatalogsWithOfferings(sdk::terminal::Table& table, const std::vector<models::Catalog>& catalogs);
void PrintOfferings(sdk::terminal::Table& table, const models::Offerings& page);
void PrintOffering(sdk::terminal::Table& table, const models::Offering& offering);

// The tree of one catalog made offering by offering, as the offerings
// arrive: Print shows what PrintCatalogsWithOfferings shows for the catalog
// with the offerings added since the last Clear.
class CatalogTree {
 public:
  explicit CatalogTree(const std::string& catalogLabel);
  ~CatalogTree();
  CatalogTree(const CatalogTree&) = delete;
  CatalogTree& operator=(const CatalogTree&) = delete;

  void Add(const models::Offering& offering);
  void Clear();
  // Adds the tree to `table`; the tree is empty afterwards.
  void Print(sdk::terminal::Table& table);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

Node CatalogNode(const models::Catalog& catalog);
Node OfferingNode(const models::Offering& offering);
Node KindNode(const models::Kind& kind, const std::string& catalogID);
Node VersionNode(const models::Version& version, const std::string& catalogID);

// "2006-01-02 15:04:05.5 +0000 UTC": the time in the zone it arrived in.
std::string FormatTime(const models::Time& t);
// Labels of a version state and of a target kind.
std::string StateLabel(const std::string& current);
std::string KindLabel(const std::string& targetKind);
// First letter of every word upper-cased ("in-review" -> "In-Review").
std::string TitleCase(const std::string& text);

}  // namespace kt::views
