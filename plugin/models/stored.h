// A record read from the service together with the document it came in.
//
// The service may store members that no record here models, and an update
// replaces what it stores, so an update sends the document back: members in
// the order they came, those the record does not know included, with only the
// command's change applied. The record drives every view and decision; the
// changes below keep the two in step.
#pragma once

#include <string>

#include "plugin/models/catalog.h"
#include "plugin/models/filters.h"
#include "plugin/models/json.h"
#include "plugin/models/offering.h"

namespace kt::models {

template <class T>
struct Stored {
  T record;
  JSON document;  // the answer as the service sent it
};

// Appends the tag to the offering's tags: at the end of the tag list the
// service sent, or as a new last member "tags" when it sent none.
void AddTag(Stored<Offering>& offering, const std::string& tag);

// Replaces the catalog's filter whole: the member "catalog_filters" holds the
// new settings, written as the record writes them; a catalog sent without one
// gets it as its last member.
void SetCatalogFilters(Stored<Catalog>& catalog, FilterSettings settings);

}  // namespace kt::models
