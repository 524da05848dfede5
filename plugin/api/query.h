// A search query of the global service catalog (keywords and key:value
// filters) and the options of a search.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kt::api {

struct SingleQuery {
  std::string Key;
  nlohmann::json Value;  // a text as itself, other values in their JSON form
};

class Query {
 public:
  Query& Keyword(std::string keyword);
  Query& Filter(std::string key, nlohmann::json value);
  // "db sql kind:helm active:true": keywords, then the filters, trimmed.
  std::string String() const;

  const std::vector<std::string>& keywords() const { return keywords_; }
  const std::vector<SingleQuery>& filter() const { return filter_; }

 private:
  std::vector<std::string> keywords_;
  std::vector<SingleQuery> filter_;
};

Query NewQuery();

struct SearchOption {
  std::optional<api::Query> Query;
  std::string SortBy;     // empty: the service's own order
  bool Desending = false;  // true: descending order
};

// The text of a filter value: a text as itself, true as true, null as <nil>.
std::string ValueText(const nlohmann::json& value);

}  // namespace kt::api
