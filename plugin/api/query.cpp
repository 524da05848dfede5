/*
 * Gathers keywords and key:value filters in call order and renders them as one line of search
 * text; the adding methods return the query itself, so calls can be chained.
 */
#include "plugin/api/query.h"

#include <fmt/format.h>

namespace kt::api {

Query& Query::Keyword(std::string keyword) {
  keywords_.push_back(std::move(keyword));
  return *this;
}

Query& Query::Filter(std::string key, nlohmann::json value) {
  filter_.push_back(SingleQuery{std::move(key), std::move(value)});
  return *this;
}

std::string ValueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "<nil>";
  return value.dump();
}

std::string Query::String() const {
  std::string out;
  for (std::size_t i = 0; i < keywords_.size(); ++i) {
    if (i > 0) out += ' ';
    out += keywords_[i];
  }
  for (const auto& f : filter_) out += fmt::format(" {}:{}", f.Key, ValueText(f.Value));
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  // Every filter brings its own leading space, so a query with no keywords and the filter
  // kind:helm starts as " kind:helm" and b moves to 1. Text of blanks alone ends with b == e and
  // gives an empty string.
  std::size_t b = 0, e = out.size();
  while (b < e && space(out[b])) ++b;
  while (e > b && space(out[e - 1])) --e;
  return out.substr(b, e - b);
}

Query NewQuery() { return Query(); }

}  // namespace kt::api
