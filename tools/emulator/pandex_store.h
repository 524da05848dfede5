// The emulated global service catalog: objects by ID (services with their
// plans and regional deployments as children), the search with its `q`
// query, sorting and paging, and the category tree.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/models/models.h"
#include "tools/emulator/util.h"

namespace emu {

// A parsed `q` text: free keywords and key:value filters.
struct SearchQuery {
  std::vector<std::string> keywords;
  std::vector<std::pair<std::string, std::string>> filters;  // key lower-cased
};
SearchQuery ParseSearchQuery(std::string_view q);

struct SearchRequest {
  std::string q;
  std::string sortBy;
  bool descending = false;
  bool global = false;
  int64_t offset = 0;
  int64_t limit = 50;
  std::string selfPath;  // path and query of the request, for the paging links
};

class PandexStore {
 public:
  // Adds a top-level object; it and all its descendants become readable by ID.
  void Add(kt::models::PXobject object);
  void SetCategories(JSON categories) { categories_ = std::move(categories); }

  std::optional<kt::models::PXobject> Get(const std::string& id) const;
  Outcome<kt::models::PXSearchResult> Search(const SearchRequest& request) const;
  // The object that carries the category tree in metadata.other.categories;
  // `depth` > 0 cuts the tree below that many levels.
  kt::models::PXobject Categories(int depth) const;

 private:
  void Index(const kt::models::PXobject& object);

  std::vector<kt::models::PXobject> top_;
  std::map<std::string, kt::models::PXobject> byID_;
  JSON categories_ = JSON::array();
};

}  // namespace emu
