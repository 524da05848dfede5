#include "tools/emulator/kantile_store.h"

#include <algorithm>

#include "tools/emulator/archive.h"

namespace emu {

namespace {

// Written by Save and compared for equality by Load, so a change of this text makes state files
// saved earlier unreadable. Change it when the layout of the document changes.
constexpr const char* kStateFormat = "kantile-emulator-state/1";
constexpr const char* kChangeOfferingsRefused = "You are not allowed to change offerings of this catalog";

// Turns a state into a number so that visibility can be compared with < and >=. States that are
// not publications, such as "new", "validated" and "deprecated", give 0; callers that treat a
// deprecated version differently from a draft must test for that text themselves.
int LevelOf(const std::string& state) {
  if (state == "account-published") return 1;
  if (state == "zolt-published") return 2;
  if (state == "public-published") return 3;
  return 0;
}

std::string LevelName(PublishLevel level) {
  switch (level) {
    case PublishLevel::Account: return "account-published";
    case PublishLevel::Zolt: return "zolt-published";
    case PublishLevel::Public: return "public-published";
  }
  return "";
}

std::string Audience(PublishLevel level) {
  switch (level) {
    case PublishLevel::Account: return "the account";
    case PublishLevel::Zolt: return "all Zolters";
    case PublishLevel::Public: return "the public";
  }
  return "";
}

// The length test has to come first: for a suffix longer than the text the subtraction would wrap
// around and substr would throw.
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool NeedsCluster(const m::Kind& kind) { return kind.TargetKind == "kbx" || kind.TargetKind == "ocx"; }

// The one way to move a version to another state: it stamps the time of entry and drops a pending
// request, which belonged to the state being left. Assigning State.Current directly would leave
// both stale.
void SetState(m::Version& v, std::string state) {
  v.State.Current = std::move(state);
  v.State.CurrentEntered = Now();
  v.State.Pending.clear();
  v.State.PendingRequested.reset();
  v.Updated = Now();
}

// Builds the next revision from the counter before the first '-': "3-ab12" becomes "4-" plus fresh
// random hex. A text without a leading number, or one too large for long, counts as 0 and so gives
// "1-...". The random part keeps two documents with the same counter apart.
std::string NewRev(const std::string& old) {
  long n = 0;
  try {
    n = std::stol(old.substr(0, old.find('-')));
  } catch (...) {
    n = 0;
  }
  return std::to_string(n + 1) + "-" + RandomHex(16);
}

template <class T>
JSON Encode(const T& record) {
  return m::ToJSON(record);
}

// A page with each of its records written by `answer`.
template <class T, class Answer>
JSON PageAnswer(const m::Page<T>& page, Answer answer) {
  JSON out = Encode(page);
  JSON& resources = out["resources"];
  for (std::size_t i = 0; i < page.Resources.size() && i < resources.size(); ++i) {
    resources[i] = answer(page.Resources[i]);
  }
  return out;
}

// Decode takes a JSON it may modify, so it works on a copy here and the caller's document stays
// const.
template <class T>
sdk::Status DecodeCopy(const JSON& doc, T& out) {
  JSON copy = doc;
  return m::Decode(copy, out);
}

}  // namespace

// The names are the strings that the operations below pass to Allowed, so a rename must be made in
// both places. The set is built on the first call, which the language makes thread-safe for a
// local static.
const std::set<std::string>& PermissionNames() {
  static const std::set<std::string> kNames = {
      "create-catalog",   "delete-catalog", "update-catalog",   "promote",
      "account-filter",   "create-workspace", "read-workspace", "publish-zolt",
      "publish-public",   "bind-entitlement", "allow-list",
  };
  return kNames;
}

// Decides in two stages. Category rules come first, where one matching exclusion beats any number
// of inclusions; then the ID lists override that result, with the exclude list last. An offering
// hidden by a category is shown again if its ID is on the include list, and hidden after all if it
// is on the exclude list too.
bool FilterShows(const m::FilterSettings& filter, const m::Offering& offering) {
  auto values = [&](const std::string& key) {
    std::vector<std::string> out;
    if (key == "category") {
      out = offering.Tags;
    } else if (key == "format_kind") {
      for (const auto& k : offering.Kinds) out.push_back(k.FormatKind);
    } else if (key == "deployment_target") {
      // Search terms for this key carry the "target_" prefix, so a kind with TargetKind "kbx" is
      // matched by "target_kbx" and not by "kbx".
      for (const auto& k : offering.Kinds) out.push_back("target_" + k.TargetKind);
    } else if (key == "provider") {
      out.push_back(offering.Provider);
    } else {
      // Any other key is looked for among the tags of the offering and of its kinds together.
      out = offering.Tags;
      for (const auto& k : offering.Kinds) out.insert(out.end(), k.Tags.begin(), k.Tags.end());
    }
    return out;
  };
  bool included = false, excluded = false;
  for (const auto& [key, rule] : filter.CategoryFilters) {
    // A rule without terms has no say: it neither includes nor excludes.
    if (!rule.Filter) continue;
    bool hit = false;
    for (const auto& v : values(key)) {
      for (const auto& term : rule.Filter->SearchTerms) {
        if (ToLower(v) == ToLower(term)) hit = true;
      }
    }
    // The conditional picks which of the two flags to set. A rule that matches nothing leaves both
    // alone, so an inclusion that misses does not hide an offering when IncludeAll is on.
    if (hit) (rule.Include ? included : excluded) = true;
  }
  bool shown = (filter.IncludeAll || included) && !excluded;
  auto listed = [&](const std::optional<m::FilterTerms>& terms) {
    return terms && std::find(terms->SearchTerms.begin(), terms->SearchTerms.end(), offering.ID) !=
                        terms->SearchTerms.end();
  };
  if (listed(filter.IDFilter.Include)) shown = true;
  if (listed(filter.IDFilter.Exclude)) shown = false;
  return shown;
}

KantileStore::KantileStore(KantileSettings settings) : settings_(std::move(settings)) {}

// Takes effect on later answers at once, since URLs are put together when a record is read out and
// not when it is stored.
void KantileStore::SetBaseURL(std::string url) {
  std::lock_guard lock(mu_);
  settings_.baseURL = std::move(url);
}

// ---- Lookups and views ----

KantileStore::CatalogEntry* KantileStore::FindCatalog(const std::string& account, const std::string& id) {
  // Account and ID must both match, so a catalog of another account looks the same as one that
  // does not exist. The pointer leads into catalogs_ and is good only until a catalog is added or
  // removed, which is why it must not outlive the lock.
  for (auto& e : catalogs_) {
    if (e.account == account && e.catalog.ID == id) return &e;
  }
  return nullptr;
}

m::Offering* KantileStore::FindOfferingIn(CatalogEntry& entry, const std::string& offeringID) {
  // As with catalogs, the pointer is into a vector: adding or erasing an offering makes it
  // invalid.
  for (auto& o : entry.offerings) {
    if (o.ID == offeringID) return &o;
  }
  return nullptr;
}

// Gives a new helm version its preinstall script. The emulator does not run the script;
// GetPreinstallStatus makes up the log of a finished run.
m::Script NamespacePreinstall(std::string instructions) {
  m::Script pre;
  pre.Instructions = std::move(instructions);
  // Rendering the namespace with a client dry run and applying it succeeds when the namespace is
  // already there, where a plain create would fail.
  pre.Script = "kubectl create namespace \"$NAMESPACE\" --dry-run=client -o yaml | kubectl apply -f -";
  pre.ScriptPermission = "namespace";
  pre.Scope = "namespace";
  return pre;
}

Outcome<KantileStore::VersionRef> KantileStore::FindVersion(const std::string& account,
                                                            const std::string& locator) {
  // A locator is "<catalog ID>.<version ID>", as NewVersion builds it. The part before the first
  // dot finds the catalog, which limits the search to one entry; the version is then found by
  // comparing the whole locator.
  std::string catalogID = locator.substr(0, locator.find('.'));
  CatalogEntry* entry = FindCatalog(account, catalogID);
  if (entry != nullptr) {
    for (auto& o : entry->offerings) {
      for (std::size_t k = 0; k < o.Kinds.size(); ++k) {
        for (std::size_t v = 0; v < o.Kinds[k].Versions.size(); ++v) {
          // The kind and version are kept as positions and not as pointers, so the reference
          // survives a reallocation of those vectors. It still goes wrong when something before
          // the position is inserted or erased.
          if (o.Kinds[k].Versions[v].VersionLocator == locator) return VersionRef{entry, &o, k, v};
        }
      }
    }
  }
  return NotFound("Version not found: " + locator);
}

Outcome<KantileStore::VersionRef> KantileStore::FindVersion(const std::string& account, const std::string& locator,
                                                            const std::string& permission,
                                                            const std::string& refusal) {
  auto ref = FindVersion(account, locator);
  // The lookup comes before the permission test, so an unknown version is answered with "not
  // found" even to a caller who lacks the permission.
  if (ref && !Allowed(permission)) return Forbidden(refusal);
  return ref;
}

// Makes the public copy of a catalog. The offerings live in the entry beside the catalog record,
// so the field inside the record is emptied and the caller gets a link to them.
m::Catalog KantileStore::CatalogOut(const CatalogEntry& entry) const {
  m::Catalog c = entry.catalog;
  c.URL = settings_.baseURL + "/api/v1-beta/catalogs/" + c.ID;
  c.OfferingsURL = c.URL + "/offerings";
  c.Offerings.clear();
  return c;
}

// Derives the URL and the catalog fields from the entry that holds the offering, so stored values
// that have gone stale, or that a client sent in an update, do not reach an answer.
m::Offering KantileStore::OfferingOut(const CatalogEntry& entry, const m::Offering& offering) const {
  m::Offering o = offering;
  o.URL = settings_.baseURL + "/api/v1-beta/catalogs/" + entry.catalog.ID + "/offerings/" + o.ID;
  o.CatalogID = entry.catalog.ID;
  o.CatalogName = entry.catalog.Label;
  return o;
}

// Version operations answer with the whole offering narrowed to one kind holding one version. The
// cuts are made on copies; the stored offering keeps its other kinds and versions.
m::Offering KantileStore::VersionView(const VersionRef& ref) const {
  m::Offering o = OfferingOut(*ref.entry, *ref.offering);
  m::Kind kind = ref.Kind();
  kind.Versions = {ref.Version()};
  o.Kinds = {std::move(kind)};
  return o;
}

// Must follow each change to an offering that clients should notice: UpdateOffering compares the
// revision, so a writer who read the offering before the change is refused.
void KantileStore::Touch(m::Offering& offering) const {
  offering.Rev = NewRev(offering.Rev);
  offering.Updated = Now();
}

// An account that has set no filter gets one that includes everything. It is created on first use,
// so even a read may insert into the map and needs the lock.
m::FilterSettings& KantileStore::AccountFilterOf(const std::string& account) {
  auto it = accountFilters_.find(account);
  if (it == accountFilters_.end()) {
    m::FilterSettings all;
    all.IncludeAll = true;
    it = accountFilters_.emplace(account, std::move(all)).first;
  }
  return it->second;
}

// ---- Catalogs ----

m::Catalogs KantileStore::ListCatalogs(const std::string& account) {
  std::lock_guard lock(mu_);
  m::Catalogs page;
  page.Resources.SetGiven();
  for (const auto& e : catalogs_) {
    if (e.account == account) page.Resources.push_back(CatalogOut(e));
  }
  page.TotalCount = static_cast<int64_t>(page.Resources.size());
  // The whole list goes out as one page, and the limit grows with it: 7 catalogs give a limit of
  // 100, 250 give 250. A client therefore never sees more records than the limit announces.
  page.Limit = std::max<int64_t>(100, page.TotalCount);
  page.First = "/api/v1-beta/catalogs?limit=" + std::to_string(page.Limit);
  return page;
}

Outcome<m::Catalog> KantileStore::GetCatalog(const std::string& account, const std::string& id) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, id);
  if (e == nullptr) return NotFound("Catalog not found: " + id);
  return CatalogOut(*e);
}

Outcome<m::Catalog> KantileStore::CreateCatalog(const std::string& account, const std::string& label,
                                                const std::string& resourceGroup,
                                                const std::string& description) {
  std::lock_guard lock(mu_);
  // There is no catalog to look up yet, so permission is the first test here; the operations on an
  // existing catalog look it up before they test permission.
  if (!Allowed("create-catalog")) return Forbidden("You are not allowed to create catalogs in this account");
  if (label.empty()) return BadRequest("The catalog label is required");
  CatalogEntry e;
  e.account = account;
  e.catalog.ID = NewUUID();
  e.catalog.Label = label;
  e.catalog.ShortDescription = description;
  e.catalog.ResourceGroupID = resourceGroup;
  // ImportOffering relies on the two colons at the end: it cuts them off to append the offering
  // part.
  e.catalog.CRN = "crn:v1:zoltcloud:public:kantile:global:a/" + account + ":" + e.catalog.ID + "::";
  e.catalog.Created = e.catalog.Updated = Now();
  e.catalog.OwningAccount = account;
  // A new catalog starts with a filter that shows all its offerings.
  e.catalog.CatalogFilters.IncludeAll = true;
  catalogs_.push_back(std::move(e));
  return CatalogOut(catalogs_.back());
}

Outcome<m::Catalog> KantileStore::UpdateCatalog(const std::string& account, const std::string& id,
                                                m::Catalog body, const JSON& document) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, id);
  if (e == nullptr) return NotFound("Catalog not found: " + id);
  if (!Allowed("update-catalog")) return Forbidden("You are not allowed to update this catalog");
  if (!body.ID.empty() && body.ID != id) return BadRequest("The catalog ID in the body does not match the path");
  if (body.Label.empty()) return BadRequest("The catalog label is required");
  // Members the record does not hold come from the body; unless the whole
  // record is replaced, stored ones that the body does not carry stay.
  Unmodelled rest = Unmodelled::Between(document, m::ToJSON(body));
  if (!settings_.replaceKinds) rest.KeepMissing(e->catalogRest, document);
  e->catalogRest = std::move(rest);
  m::Catalog& c = e->catalog;
  body.ID = c.ID;
  body.CRN = c.CRN;
  body.Created = c.Created;
  body.Updated = Now();
  body.OwningAccount = c.OwningAccount;
  if (body.ResourceGroupID.empty()) body.ResourceGroupID = c.ResourceGroupID;
  body.Offerings.clear();
  c = std::move(body);
  for (auto& o : e->offerings) o.CatalogName = c.Label;
  return CatalogOut(*e);
}

Outcome<void> KantileStore::DeleteCatalog(const std::string& account, const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(catalogs_.begin(), catalogs_.end(),
                         [&](const CatalogEntry& e) { return e.account == account && e.catalog.ID == id; });
  if (it == catalogs_.end()) return NotFound("Catalog not found: " + id);
  if (!Allowed("delete-catalog")) return Forbidden("You are not allowed to delete this catalog");
  // The extras of the versions are found through the offerings, so they must go before the catalog
  // is erased.
  for (const auto& o : it->offerings) {
    for (const auto& k : o.Kinds) {
      for (const auto& v : k.Versions) extras_.erase(v.ID);
    }
  }
  // The dot belongs to the prefix: without it, jobs of another catalog whose ID merely begins with
  // this one would be removed too.
  std::erase_if(preinstalls_, [&](const PreinstallJob& j) { return j.locator.starts_with(id + "."); });
  catalogs_.erase(it);
  return {};
}

// ---- Contexts and filters ----

m::LandingContext KantileStore::GetLandingContext(const std::string& account) {
  std::lock_guard lock(mu_);
  m::LandingContext ctx;
  // The three-valued answer of a client's start page is put together from the filter and the
  // permissions at the time of the call; nothing of it is stored.
  ctx.AccountFilter = AccountFilterOf(account);
  ctx.CanCreate = Allowed("create-catalog");
  ctx.CanManageAccount = Allowed("account-filter");
  return ctx;
}

Outcome<m::CatalogContext> KantileStore::GetCatalogContext(const std::string& account, const std::string& id) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, id);
  if (e == nullptr) return NotFound("Catalog not found: " + id);
  m::CatalogContext ctx;
  // The catalog's own filter and the account's filter are reported side by side and not combined
  // here.
  ctx.AccountFilter = AccountFilterOf(account);
  ctx.CanApprovePublishZolt = Allowed("publish-zolt");
  ctx.CanApprovePublicPublish = Allowed("publish-public");
  ctx.CanBindEntitlement = Allowed("bind-entitlement");
  ctx.CanCreateWorkspace = Allowed("create-workspace");
  ctx.CanDelete = Allowed("delete-catalog");
  ctx.CanPromote = Allowed("promote");
  ctx.CanReadWorkspace = Allowed("read-workspace");
  ctx.CanUpdate = Allowed("update-catalog");
  ctx.CatalogFilters = e->catalog.CatalogFilters;
  ctx.Labels.SetGiven();
  return ctx;
}

m::AccountFilter KantileStore::GetAccountFilter(const std::string& account) {
  std::lock_guard lock(mu_);
  return m::AccountFilter{AccountFilterOf(account)};
}

Outcome<m::AccountFilter> KantileStore::SetAccountFilter(const std::string& account, m::AccountFilter body) {
  std::lock_guard lock(mu_);
  if (!Allowed("account-filter")) return Forbidden("You are not allowed to manage the account filter");
  // Replaces the account's filter as a whole; terms missing from the body are gone afterwards.
  AccountFilterOf(account) = body.AccountFilter;
  return body;
}

// ---- Offerings ----

Outcome<m::Offerings> KantileStore::ListOfferings(const std::string& account, const std::string& catalogID) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  m::Offerings page;
  page.Resources.SetGiven();
  for (const auto& o : e->offerings) page.Resources.push_back(OfferingOut(*e, o));
  page.TotalCount = static_cast<int64_t>(page.Resources.size());
  page.Limit = std::max<int64_t>(100, page.TotalCount);
  page.First = "/api/v1-beta/catalogs/" + catalogID + "/offerings?limit=" + std::to_string(page.Limit);
  return page;
}

Outcome<m::Offerings> KantileStore::ListPublishedOfferings(const std::string& account, const std::string& select,
                                                           const std::string& catalogID, bool digest) {
  std::lock_guard lock(mu_);
  // The selection becomes a minimum on the LevelOf scale: "public" asks for 3, "private" for 1 or
  // more, and "all" for 0, which also lets drafts and deprecated versions through.
  int minLevel = 0;
  if (select == "public") minLevel = 3;
  else if (select == "private") minLevel = 1;
  else if (select != "all") return BadRequest("select must be one of public, private or all");
  // With "public" the catalog may belong to another account, so it is not looked up in this one;
  // an ID that exists nowhere then gives an empty page and not an error.
  if (!catalogID.empty() && select != "public" && FindCatalog(account, catalogID) == nullptr) {
    return NotFound("Catalog not found: " + catalogID);
  }
  m::Offerings page;
  page.Resources.SetGiven();
  for (const auto& e : catalogs_) {
    // Public offerings come from every account; the others only from this one.
    if (select != "public" && e.account != account) continue;
    if (!catalogID.empty() && e.catalog.ID != catalogID) continue;
    for (const auto& o : e.offerings) {
      // Hiding affects the public listing; "private" and "all" still show the offering to its own
      // account.
      if (o.Hidden && select == "public") continue;
      m::Offering out = OfferingOut(e, o);
      out.Kinds.clear();
      for (const auto& k : o.Kinds) {
        m::Kind kind = k;
        // Works on a copy of the kind, so the stored versions stay. For "private", a kind with one
        // "new" and one "account-published" version keeps the second.
        std::erase_if(kind.Versions, [&](const m::Version& v) { return LevelOf(v.State.Current) < minLevel; });
        // A digest drops the bulky parts of the remaining versions; their IDs, locators and states
        // stay, which is enough to fetch a version in full later.
        if (digest) {
          for (auto& v : kind.Versions) {
            v.Configuration.clear();
            v.PreInstall.clear();
            v.Install = {};
            v.Licenses.clear();
            v.LongDescription.clear();
          }
        }
        // A kind that lost its versions to the level test is left out. With "all" nothing was
        // removed by it, so a kind that is empty in the store is listed as it is.
        if (!kind.Versions.empty() || minLevel == 0) out.Kinds.push_back(std::move(kind));
      }
      if (minLevel > 0 && out.Kinds.empty()) continue;
      // The filter is the one of the asking account, not of the account that owns the offering. It
      // is given the trimmed copy, so a kind without a public version cannot make a category rule
      // match.
      if (select == "public" && !FilterShows(AccountFilterOf(account), out)) continue;
      page.Resources.push_back(std::move(out));
    }
  }
  page.TotalCount = static_cast<int64_t>(page.Resources.size());
  page.Limit = std::max<int64_t>(100, page.TotalCount);
  page.First = "/api/v1-beta/offerings?select=" + select;
  return page;
}

Outcome<m::Offering> KantileStore::GetOffering(const std::string& account, const std::string& catalogID,
                                               const std::string& offeringID) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  m::Offering* o = FindOfferingIn(*e, offeringID);
  if (o == nullptr) return NotFound("Offering not found: " + offeringID);
  return OfferingOut(*e, *o);
}

Outcome<m::Offering> KantileStore::UpdateOffering(const std::string& account, const std::string& catalogID,
                                                  const std::string& offeringID, m::Offering body,
                                                  const JSON& document) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  m::Offering* o = FindOfferingIn(*e, offeringID);
  if (o == nullptr) return NotFound("Offering not found: " + offeringID);
  if (!Allowed("update-catalog")) return Forbidden(kChangeOfferingsRefused);
  if (!body.ID.empty() && body.ID != offeringID) {
    return BadRequest("The offering ID in the body does not match the path");
  }
  if (body.Rev != o->Rev) {
    return Conflict("Document update conflict: the offering was changed since it was read (expected _rev " +
                    o->Rev + ")");
  }
  if (body.Label.empty()) return BadRequest("The offering label is required");
  // Identity and publication flags are the service's; the rest is taken from
  // the body. When the store replaces the whole record as the production
  // service does, kinds (with their versions and plans) and the members the
  // record does not hold come from the body too; otherwise the stored kinds
  // stay, and so do stored members the body does not carry.
  Unmodelled& stored = e->offeringRest[offeringID];
  Unmodelled rest = Unmodelled::Between(document, m::ToJSON(body));
  if (!settings_.replaceKinds) {
    rest.KeepWithin("kinds", stored);
    rest.KeepMissing(stored, document);
  }
  stored = std::move(rest);
  body.ID = o->ID;
  body.CaldrixID = o->CaldrixID;
  body.CRN = o->CRN;
  body.Created = o->Created;
  if (!settings_.replaceKinds) body.Kinds = o->Kinds;
  body.ZoltPublishApproved = o->ZoltPublishApproved;
  body.PublicPublishApproved = o->PublicPublishApproved;
  body.PublishOriginalCRN = o->PublishOriginalCRN;
  body.Rating = o->Rating;
  *o = std::move(body);
  Touch(*o);
  return OfferingOut(*e, *o);
}

Outcome<void> KantileStore::DeleteOffering(const std::string& account, const std::string& catalogID,
                                           const std::string& offeringID) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  auto it = std::find_if(e->offerings.begin(), e->offerings.end(),
                         [&](const m::Offering& o) { return o.ID == offeringID; });
  if (it == e->offerings.end()) return NotFound("Offering not found: " + offeringID);
  if (!Allowed("update-catalog")) return Forbidden(kChangeOfferingsRefused);
  for (const auto& k : it->Kinds) {
    for (const auto& v : k.Versions) {
      extras_.erase(v.ID);
      std::erase_if(preinstalls_, [&](const PreinstallJob& j) { return j.locator == v.VersionLocator; });
    }
  }
  e->offeringRest.erase(offeringID);
  e->offerings.erase(it);
  return {};
}

// Builds a version in state "new" without storing it. Import adds the result to a kind, while
// ReloadVersion takes over some of its fields and discards the rest, the new ID included.
m::Version KantileStore::NewVersion(const CatalogEntry& entry, const ArchiveInfo& info, const std::string& zipURL,
                                    bool includeConfig) const {
  m::Version v;
  v.ID = NewUUID();
  v.Version = info.version;
  // The hash is taken over the text of the URL, not over the archive's bytes, so the same URL
  // gives the same value again.
  v.Sha = Sha256Hex(zipURL);
  v.Created = v.Updated = Now();
  v.TgzURL = zipURL;
  // Everything before the last slash: "host/charts/app-1.0.tgz" gives "host/charts". A URL without
  // a slash is kept whole.
  v.RepoURL = zipURL.substr(0, zipURL.rfind('/'));
  // FindVersion depends on this form: the catalog ID, a dot, then the version ID.
  v.VersionLocator = entry.catalog.ID + "." + v.ID;
  v.State.Current = "new";
  v.State.CurrentEntered = Now();
  if (info.formatKind == "helm") {
    v.Install.Instructions = "helm install " + info.name + " " + info.fileName;
    // Of the three formats, helm alone gets a preinstall script; Preinstall refuses versions
    // without one.
    v.PreInstall = {NamespacePreinstall("Creates the namespace and the pull secret the chart expects.")};
  } else if (info.formatKind == "terraform") {
    v.Install.Instructions = "terraform apply";
  } else {
    v.Install.Instructions = "Create a virtual server from the image.";
  }
  // Sample settings, one optional number and one required text, the same for each archive apart
  // from the version that serves as the default tag.
  if (includeConfig) {
    m::Configuration replicas;
    replicas.Key = "replicaCount";
    replicas.Type = "number";
    replicas.DefaultValue = 1;
    replicas.Description = "Number of replicas";
    m::Configuration tag;
    tag.Key = "image.tag";
    tag.Type = "string";
    tag.DefaultValue = info.version;
    tag.Description = "Image tag to deploy";
    tag.Required = true;
    v.Configuration = {replicas, tag};
  }
  return v;
}

Outcome<m::Offering> KantileStore::ImportOffering(const std::string& account, const std::string& catalogID,
                                                  const std::string& zipURL, bool includeConfig) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  if (!Allowed("update-catalog")) return Forbidden("You are not allowed to import into this catalog");
  // The archive is read before anything is changed, so one that cannot be read leaves the catalog
  // as it was.
  auto info = ReadArchiveURL(zipURL, "");
  if (!info) return std::unexpected(info.error());
  // Names are unique within a catalog when importing. A second archive of the same name has to go
  // through ImportVersion.
  for (const auto& o : e->offerings) {
    if (o.Name == info->name) {
      return Conflict("An offering named '" + info->name +
                      "' already exists in this catalog; import the archive as a new version of it");
    }
  }
  m::Offering o;
  o.ID = NewUUID();
  o.CaldrixID = o.ID;
  // Starting from "0" gives a new offering a revision that begins with "1-".
  o.Rev = NewRev("0");
  // Cuts the two closing colons off the catalog's CRN and continues from there: "...:<catalog
  // ID>::" becomes "...:<catalog ID>:offering:<offering ID>".
  o.CRN = e->catalog.CRN.substr(0, e->catalog.CRN.size() - 2) + ":offering:" + o.ID;
  o.Label = info->name;
  o.Name = info->name;
  o.ShortDescription = "Imported from " + info->fileName;
  o.Created = o.Updated = Now();
  o.Provider = "zolt_third_party";
  m::Kind kind;
  kind.ID = RandomHex(16);
  kind.FormatKind = info->formatKind;
  kind.InstallKind = info->installKind;
  kind.TargetKind = info->targetKind;
  kind.Created = kind.Updated = Now();
  // The kind is completed before it is moved into the offering, and the offering before it is
  // moved into the catalog, so no reference into a growing vector is needed.
  kind.Versions.push_back(NewVersion(*e, *info, zipURL, includeConfig));
  o.Kinds.push_back(std::move(kind));
  e->offerings.push_back(std::move(o));
  return OfferingOut(*e, e->offerings.back());
}

Outcome<m::Offering> KantileStore::ImportVersion(const std::string& account, const std::string& catalogID,
                                                 const std::string& offeringID, const std::string& zipURL,
                                                 const std::string& targetVersion, bool includeConfig) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  m::Offering* o = FindOfferingIn(*e, offeringID);
  if (o == nullptr) return NotFound("Offering not found: " + offeringID);
  if (!Allowed("update-catalog")) return Forbidden("You are not allowed to import into this catalog");
  auto info = ReadArchiveURL(zipURL, targetVersion);
  if (!info) return std::unexpected(info.error());
  m::Kind* target = nullptr;
  for (auto& k : o->Kinds) {
    for (const auto& v : k.Versions) {
      // A duplicate is the same version in the same format and for the same target; the same
      // version number for another target is allowed and goes into its own kind. The search covers
      // all kinds before anything is added.
      if (v.Version == info->version && k.FormatKind == info->formatKind && k.TargetKind == info->targetKind) {
        return Conflict("Version " + info->version + " of this offering and kind already exists");
      }
    }
    if (k.FormatKind == info->formatKind && k.TargetKind == info->targetKind) target = &k;
  }
  if (target == nullptr) {
    m::Kind kind;
    kind.ID = RandomHex(16);
    kind.FormatKind = info->formatKind;
    kind.InstallKind = info->installKind;
    kind.TargetKind = info->targetKind;
    kind.Created = kind.Updated = Now();
    o->Kinds.push_back(std::move(kind));
    // The pointer is taken after the push_back, since growing the vector could have moved the
    // kinds it held before.
    target = &o->Kinds.back();
  }
  target->Versions.push_back(NewVersion(*e, *info, zipURL, includeConfig));
  target->Updated = Now();
  Touch(*o);
  return OfferingOut(*e, *o);
}

Outcome<m::Offering> KantileStore::ReloadVersion(const std::string& account, const std::string& catalogID,
                                                 const std::string& offeringID, const std::string& zipURL,
                                                 const std::string& targetVersion, bool includeConfig) {
  std::lock_guard lock(mu_);
  CatalogEntry* e = FindCatalog(account, catalogID);
  if (e == nullptr) return NotFound("Catalog not found: " + catalogID);
  m::Offering* o = FindOfferingIn(*e, offeringID);
  if (o == nullptr) return NotFound("Offering not found: " + offeringID);
  if (!Allowed("update-catalog")) return Forbidden(kChangeOfferingsRefused);
  if (targetVersion.empty()) return BadRequest("The targetVersion query parameter is required");
  auto info = ReadArchiveURL(zipURL, targetVersion);
  if (!info) return std::unexpected(info.error());
  for (auto& k : o->Kinds) {
    for (auto& v : k.Versions) {
      if (v.Version != targetVersion) continue;
      // Published and deprecated versions are closed to reloading. To change one, make a working
      // copy, reload that and merge it.
      if (LevelOf(v.State.Current) > 0 || v.State.Current == "deprecated") {
        return Conflict("Version " + v.Version + " is " + v.State.Current +
                        "; only drafts and unpublished versions can be reloaded");
      }
      // Only the source and configuration fields are taken over. The version keeps its ID and
      // locator, so links and extras that refer to it go on working.
      m::Version fresh = NewVersion(*e, *info, zipURL, includeConfig);
      v.TgzURL = fresh.TgzURL;
      v.RepoURL = fresh.RepoURL;
      v.Sha = fresh.Sha;
      v.Configuration = fresh.Configuration;
      v.Validation = {};
      // The validation was made with the old archive, so it is cleared and a validated version
      // falls back to "new". Other states that get this far are left as they are.
      if (v.State.Current == "validated") SetState(v, "new");
      v.Updated = Now();
      // Together with the cleared validation this makes the next one count its polls from zero.
      extras_[v.ID].validationPolls = 0;
      Touch(*o);
      return OfferingOut(*e, *o);
    }
  }
  return NotFound("Version " + targetVersion + " not found in offering " + offeringID);
}

// ---- Version lifecycle ----

Outcome<m::Offering> KantileStore::GetVersion(const std::string& account, const std::string& locator) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator);
  if (!ref) return std::unexpected(ref.error());
  m::Offering view = VersionView(*ref);
  // Two settings make the answer deliberately incomplete, to see how a client copes with an
  // offering that has no kinds or a kind that has no versions. The parts are taken from the copy,
  // so other operations still find them.
  if (settings_.versionAnswer == "no-kinds") view.Kinds.clear();
  if (settings_.versionAnswer == "no-versions" && !view.Kinds.empty()) view.Kinds.front().Versions.clear();
  return view;
}

Outcome<m::Offering> KantileStore::Publish(const std::string& account, const std::string& locator,
                                           PublishLevel level) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator, "promote", "You are not allowed to publish versions of this catalog");
  if (!ref) return std::unexpected(ref.error());
  // Publishing to the account needs just "promote"; the two wider levels need an approval of their
  // own on top.
  if (level == PublishLevel::Zolt && !Allowed("publish-zolt")) {
    return Forbidden("The account is not approved to publish to all Zolters");
  }
  if (level == PublishLevel::Public && !Allowed("publish-public")) {
    return Forbidden("The account is not approved to publish to the public");
  }
  m::Version& v = ref->Version();
  // A working copy is known by its record in extras_ or by its name. The second test catches a
  // "-draft" version that has no such record.
  if (!extras_[v.ID].draftOf.empty() || EndsWith(v.Version, "-draft")) {
    return Conflict("Version " + v.Version + " is a working copy; merge it before publishing");
  }
  if (v.State.Current == "deprecated") {
    return Conflict("Version " + v.Version + " is deprecated; restore it before publishing");
  }
  // Levels only go up, and steps may be skipped. A version at "zolt-published" (2) is refused for
  // the account (1) and for Zolt (2), and accepted for the public (3). This needs the values of
  // PublishLevel to follow the scale of LevelOf.
  if (LevelOf(v.State.Current) >= static_cast<int>(level)) {
    return Conflict("Version " + v.Version + " is already " + v.State.Current + ", visible to " +
                    Audience(level) + " or more");
  }
  SetState(v, LevelName(level));
  // The approvals belong to the offering, not to the version, and stay set when the version is
  // deprecated later.
  if (level == PublishLevel::Zolt) ref->offering->ZoltPublishApproved = true;
  if (level == PublishLevel::Public) {
    ref->offering->PublicPublishApproved = true;
    ref->offering->PublishOriginalCRN = ref->offering->CRN;
  }
  Touch(*ref->offering);
  return VersionView(*ref);
}

Outcome<m::Offering> KantileStore::Deprecate(const std::string& account, const std::string& locator) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator, "promote", "You are not allowed to deprecate versions of this catalog");
  if (!ref) return std::unexpected(ref.error());
  m::Version& v = ref->Version();
  // A deprecated version is at level 0 as well, so deprecating it twice is refused here. That also
  // protects the remembered state below from being overwritten with "deprecated".
  if (LevelOf(v.State.Current) == 0) {
    return Conflict("Version " + v.Version + " is " + (v.State.Current.empty() ? "new" : v.State.Current) +
                    "; only published versions can be deprecated");
  }
  // Must be saved before SetState replaces it. MergeWorkingCopy reads it to put the version back
  // to the level it had.
  extras_[v.ID].stateBeforeDeprecation = v.State.Current;
  SetState(v, "deprecated");
  v.Deprecated = true;
  Touch(*ref->offering);
  return VersionView(*ref);
}

Outcome<m::Offering> KantileStore::CreateWorkingCopy(const std::string& account, const std::string& locator) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator, "update-catalog", kChangeOfferingsRefused);
  if (!ref) return std::unexpected(ref.error());
  m::Version& original = ref->Version();
  // Drafts can be edited directly, so they need no copy. "deprecated" has to be named because its
  // level is 0 too; a copy of such a version is also the way to restore it.
  if (LevelOf(original.State.Current) == 0 && original.State.Current != "deprecated") {
    return Conflict("Version " + original.Version +
                    " is not published or deprecated; a working copy can only be made of those");
  }
  // A record in extras_ is not enough to refuse: the version it belongs to must still be present
  // in this kind. A record left over from a version that has disappeared does not block a new
  // copy.
  for (const auto& [id, extra] : extras_) {
    if (extra.draftOf == locator) {
      for (const auto& v : ref->Kind().Versions) {
        if (v.ID == id) return Conflict("A working copy of this version already exists: " + v.VersionLocator);
      }
    }
  }
  // A full copy, made before the insert further down, which may move the versions and leave
  // `original` dangling.
  m::Version draft = original;
  draft.ID = NewUUID();
  draft.Version = original.Version + "-draft";
  draft.VersionLocator = ref->entry->catalog.ID + "." + draft.ID;
  draft.Created = draft.Updated = Now();
  draft.Validation = {};
  draft.Deprecated = false;
  // The copy starts its own life: the publication state, deprecation and validation of the
  // original must not carry over, or the draft would count as published.
  draft.State = {};
  SetState(draft, "new");
  // Ties the draft to its original by locator. MergeWorkingCopy follows this link, and Publish
  // refuses a version that has one.
  extras_[draft.ID] = VersionExtra{locator, "", 0, false};
  auto& versions = ref->Kind().Versions;
  // The draft goes right behind its original: made of the version at position 2, it lands at 3.
  // The original's own position does not change, so `ref` still names it.
  versions.insert(versions.begin() + static_cast<std::ptrdiff_t>(ref->version) + 1, draft);
  Touch(*ref->offering);
  VersionRef draftRef = *ref;
  draftRef.version = ref->version + 1;
  return VersionView(draftRef);
}

Outcome<m::Offering> KantileStore::MergeWorkingCopy(const std::string& account, const std::string& locator) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator, "update-catalog", kChangeOfferingsRefused);
  if (!ref) return std::unexpected(ref.error());
  // A copy and not a reference, because the draft is erased below while its ID is still needed.
  m::Version draft = ref->Version();
  std::string draftOf = extras_[draft.ID].draftOf;
  if (draftOf.empty()) return Conflict("Version " + draft.Version + " is not a working copy");
  // The original may have been deleted since the copy was made. This is tested before anything is
  // changed, so the draft survives the refusal.
  auto origRef = FindVersion(account, draftOf);
  if (!origRef) return Conflict("The version this working copy was made of no longer exists: " + draftOf);
  m::Version& original = origRef->Version();
  // Only content moves over. The original keeps its ID, locator, version number, creation time and
  // validation, so "1.2.0-draft" is merged into "1.2.0", and a published original stays published
  // with the new content.
  original.Sha = draft.Sha;
  original.TgzURL = draft.TgzURL;
  original.RepoURL = draft.RepoURL;
  original.SourceURL = draft.SourceURL;
  original.Configuration = draft.Configuration;
  original.Metadata = draft.Metadata;
  original.RequiredResources = draft.RequiredResources;
  original.Install = draft.Install;
  original.PreInstall = draft.PreInstall;
  original.Licenses = draft.Licenses;
  original.LongDescription = draft.LongDescription;
  original.LongDescriptionI18n = draft.LongDescriptionI18n;
  original.Tags = draft.Tags;
  original.Updated = Now();
  // Merging into a deprecated version restores it.
  if (original.State.Current == "deprecated") {
    std::string before = extras_[original.ID].stateBeforeDeprecation;
    // Goes back to the level held before deprecation, for example "zolt-published". If none was
    // recorded, the lowest published level is used, which shows the version to no more than the
    // account.
    SetState(original, before.empty() ? "account-published" : before);
    original.Deprecated = false;
    extras_[original.ID].stateBeforeDeprecation.clear();
  }
  // Copied now because `original` is a reference into a vector that the erase below may shift.
  std::string originalLocator = original.VersionLocator;
  // Drop the working copy; positions may shift, so find both again by locator.
  auto& draftVersions = ref->Kind().Versions;
  draftVersions.erase(draftVersions.begin() + static_cast<std::ptrdiff_t>(ref->version));
  extras_.erase(draft.ID);
  std::erase_if(preinstalls_, [&](const PreinstallJob& j) { return j.locator == locator; });
  // The original was not removed, so this lookup succeeds and needs no test.
  auto merged = FindVersion(account, originalLocator);
  Touch(*merged->offering);
  return VersionView(*merged);
}

Outcome<void> KantileStore::DeleteVersion(const std::string& account, const std::string& locator) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator, "update-catalog", kChangeOfferingsRefused);
  if (!ref) return std::unexpected(ref.error());
  auto& versions = ref->Kind().Versions;
  // The ID has to be read before the version is erased.
  extras_.erase(versions[ref->version].ID);
  versions.erase(versions.begin() + static_cast<std::ptrdiff_t>(ref->version));
  // A kind does not outlive its last version. This ends the life of the vector `versions` refers
  // to, so nothing after this line may use it.
  if (versions.empty()) ref->offering->Kinds.erase(ref->offering->Kinds.begin() + static_cast<std::ptrdiff_t>(ref->kind));
  std::erase_if(preinstalls_, [&](const PreinstallJob& j) { return j.locator == locator; });
  Touch(*ref->offering);
  return {};
}

// ---- Jobs ----

void KantileStore::Advance(m::Version& v, VersionExtra& extra) {
  // Moves a running validation on by one poll. Finished validations, and versions that were never
  // validated, are left alone, so asking again does not change the result.
  if (v.Validation.State != "in_progress") return;
  ++extra.validationPolls;
  // Without a request time the job counts as started in 1970, so the time limit is normally passed
  // at the first poll.
  int64_t requested = v.Validation.Requested ? v.Validation.Requested->UnixSeconds() : 0;
  // Whichever limit is reached first ends the job. With jobPolls 3 and jobSeconds 60, polls after
  // 5 and 10 seconds stay "in_progress" and the third one finishes; a first poll after 60 seconds
  // finishes as well.
  if (extra.validationPolls < settings_.jobPolls && NowUnix() - requested < settings_.jobSeconds) return;
  v.Validation.State = extra.validationFails ? "invalid" : "valid";
  v.Validation.Completed = Now();
  // Success lifts a draft to "validated". A published version keeps its state, because "validated"
  // would take it out of the published listings, and a failed validation leaves the state alone.
  if (!extra.validationFails && v.State.Current == "new") SetState(v, "validated");
}

Outcome<m::InstallTarget> KantileStore::Validate(const std::string& account, const std::string& locator,
                                                 const m::OfferingRequestBody& body) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator, "create-workspace",
                         "You are not allowed to create the workspace that a validation needs");
  if (!ref) return std::unexpected(ref.error());
  m::Version& v = ref->Version();
  if (v.State.Current == "deprecated") return Conflict("Version " + v.Version + " is deprecated");
  // One validation at a time per version; a second would reset the poll count and target of the
  // first.
  if (v.Validation.State == "in_progress") {
    return Conflict("A validation of version " + v.Version + " is already in progress");
  }
  if (NeedsCluster(ref->Kind()) && (body.ClusterID.empty() || body.Namespace.empty())) {
    return BadRequest("cluster_id and namespace are required to validate a " + ref->Kind().TargetKind +
                      " version");
  }
  if (body.Rillwork.ResourceGroupID.empty()) return BadRequest("rillwork.resource_group_id is required");
  std::string region = body.Region.empty() ? "us-south" : body.Region;
  // Has the form "us-south.workspace.<name>.<random hex>"; the offering's name stands in when the
  // body gives none. The random end keeps repeated validations apart.
  std::string workspace = region + ".workspace." +
                          (body.Rillwork.Name.empty() ? ref->offering->Name : body.Rillwork.Name) + "." +
                          RandomHex(4);
  // Starts from an empty record so that the completion time and target of an earlier validation do
  // not show through.
  v.Validation = {};
  v.Validation.Requested = Now();
  v.Validation.State = "in_progress";
  v.Validation.LastOperation = "install";
  v.Validation.Target["workspace_id"] = workspace;
  v.Validation.Target["release_name"] = ref->offering->Name;
  v.Validation.Target["rillwork"] = true;
  if (!body.OverrideValues.empty()) {
    JSON overrides = JSON::object();
    for (const auto& [key, value] : body.OverrideValues) overrides[key] = value;
    v.Validation.Target["override_values"] = std::move(overrides);
  }
  // An override named "force_failure" that equals true makes this validation end as "invalid",
  // which lets a client's failure path be tried. The flag is set anew each time, so the next
  // validation without it succeeds.
  auto fail = body.OverrideValues.find("force_failure");
  extras_[v.ID].validationFails = fail != body.OverrideValues.end() && fail->second == true;
  extras_[v.ID].validationPolls = 0;
  Touch(*ref->offering);

  m::InstallTarget out;
  out.ClusterID = body.ClusterID;
  out.ClusterName = body.ClusterID.empty() ? "" : "cluster-" + body.ClusterID;
  out.Namespace = body.Namespace;
  out.OverrideValues.SetGiven();
  for (const auto& [key, value] : body.OverrideValues) out.OverrideValues[key] = value;
  out.Rillwork = true;
  out.WorkspaceID = workspace;
  out.Region = region;
  return out;
}

Outcome<m::ValidationStatus> KantileStore::GetValidationStatus(const std::string& account,
                                                               const std::string& locator) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator);
  if (!ref) return std::unexpected(ref.error());
  m::Version& v = ref->Version();
  // Reading the status is what drives the job, so this has to run before the fields are copied.
  // The answer to the final poll already carries the result and the completion time.
  Advance(v, extras_[v.ID]);
  m::ValidationStatus out;
  if (v.Validation.Completed) out.Validated = v.Validation.Completed->Format();
  if (v.Validation.Requested) out.Requested = v.Validation.Requested->Format();
  out.State = v.Validation.State;
  out.LastOperation = v.Validation.LastOperation;
  JSON target = JSON::object();
  for (const auto& [key, value] : v.Validation.Target) target[key] = value;
  // The target is stored as loose key and value pairs, and decoding gives it the typed form of the
  // answer. A failure here lies in the stored data and not in the request, hence the 500.
  if (auto st = DecodeCopy(target, out.Target); !st) return Refuse(500, "internal", st.error().message);
  return out;
}

Outcome<void> KantileStore::Preinstall(const std::string& account, const std::string& locator,
                                       const m::OfferingRequestBody& body) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator);
  if (!ref) return std::unexpected(ref.error());
  if (ref->Version().PreInstall.empty()) {
    return BadRequest("Version " + ref->Version().Version + " has no preinstall script");
  }
  if (NeedsCluster(ref->Kind()) && (body.ClusterID.empty() || body.Namespace.empty())) {
    return BadRequest("cluster_id and namespace are required to run the preinstall script of a " +
                      ref->Kind().TargetKind + " version");
  }
  // A job is known by version, cluster and namespace. Running the script again for the same three
  // replaces the old job and so restarts its polls and time; jobs for other clusters or namespaces
  // are untouched.
  std::erase_if(preinstalls_, [&](const PreinstallJob& j) {
    return j.locator == locator && j.cluster == body.ClusterID && j.ns == body.Namespace;
  });
  preinstalls_.push_back(PreinstallJob{locator, body.ClusterID, body.Namespace, NowUnix(), 0});
  return {};
}

Outcome<m::PreinstallStatus> KantileStore::GetPreinstallStatus(const std::string& account,
                                                               const std::string& locator,
                                                               const std::string& cluster, const std::string& ns) {
  std::lock_guard lock(mu_);
  auto ref = FindVersion(account, locator);
  if (!ref) return std::unexpected(ref.error());
  for (auto& j : preinstalls_) {
    if (j.locator != locator || j.cluster != cluster || j.ns != ns) continue;
    ++j.polls;
    m::PreinstallStatus out;
    out.StartTime = m::Time::FromUnix(j.requested).Format();
    // Uses the same two limits as Advance, counted per job. With jobPolls 3, quick polls answer
    // "Pending", "Running" and "Succeeded". Neither count nor time goes back, so a finished job
    // stays finished.
    bool done = j.polls >= settings_.jobPolls || NowUnix() - j.requested >= settings_.jobSeconds;
    if (done) {
      out.Phase = "Succeeded";
      out.ExitCode = 0;
      out.Reason = "Completed";
      out.Logs = "namespace/" + (ns.empty() ? std::string("default") : ns) + " configured\n";
    } else {
      out.Phase = j.polls == 1 ? "Pending" : "Running";
    }
    return out;
  }
  return NotFound("No preinstall job found for this version, cluster and namespace");
}

// ---- Answers ----

const KantileStore::CatalogEntry* KantileStore::EntryForAnswer(const std::string& account,
                                                               const std::string& id) const {
  const CatalogEntry* any = nullptr;
  for (const auto& e : catalogs_) {
    if (e.catalog.ID != id) continue;
    if (e.account == account) return &e;
    if (any == nullptr) any = &e;
  }
  return any;
}

JSON KantileStore::AnswerLocked(const std::string& account, const m::Catalog& catalog) const {
  JSON out = Encode(catalog);
  if (const CatalogEntry* e = EntryForAnswer(account, catalog.ID)) e->catalogRest.AddTo(out);
  return out;
}

JSON KantileStore::AnswerLocked(const std::string& account, const m::Offering& offering) const {
  JSON out = Encode(offering);
  if (const CatalogEntry* e = EntryForAnswer(account, offering.CatalogID)) {
    auto rest = e->offeringRest.find(offering.ID);
    if (rest != e->offeringRest.end()) rest->second.AddTo(out);
  }
  return out;
}

JSON KantileStore::Answer(const std::string& account, const m::Catalog& catalog) {
  std::lock_guard lock(mu_);
  return AnswerLocked(account, catalog);
}

JSON KantileStore::Answer(const std::string& account, const m::Offering& offering) {
  std::lock_guard lock(mu_);
  return AnswerLocked(account, offering);
}

JSON KantileStore::Answer(const std::string& account, const m::Catalogs& page) {
  std::lock_guard lock(mu_);
  return PageAnswer(page, [&](const m::Catalog& c) { return AnswerLocked(account, c); });
}

JSON KantileStore::Answer(const std::string& account, const m::Offerings& page) {
  std::lock_guard lock(mu_);
  return PageAnswer(page, [&](const m::Offering& o) { return AnswerLocked(account, o); });
}

// ---- Persistence and seeding ----

JSON KantileStore::Save() {
  std::lock_guard lock(mu_);
  JSON doc = JSON::object();
  doc["format"] = kStateFormat;
  JSON cats = JSON::array();
  for (const auto& e : catalogs_) {
    JSON offerings = JSON::array();
    for (const auto& o : e.offerings) {
      JSON stored = Encode(o);
      if (auto rest = e.offeringRest.find(o.ID); rest != e.offeringRest.end()) rest->second.AddTo(stored);
      offerings.push_back(std::move(stored));
    }
    JSON catalog = Encode(e.catalog);
    e.catalogRest.AddTo(catalog);
    cats.push_back({{"account", e.account}, {"catalog", std::move(catalog)}, {"offerings", std::move(offerings)}});
  }
  doc["catalogs"] = std::move(cats);
  JSON filters = JSON::object();
  for (const auto& [account, f] : accountFilters_) filters[account] = Encode(f);
  doc["account_filters"] = std::move(filters);
  JSON extras = JSON::object();
  for (const auto& [id, x] : extras_) {
    extras[id] = {{"draft_of", x.draftOf},
                  {"state_before_deprecation", x.stateBeforeDeprecation},
                  {"validation_polls", x.validationPolls},
                  {"validation_fails", x.validationFails}};
  }
  doc["version_extras"] = std::move(extras);
  JSON jobs = JSON::array();
  for (const auto& j : preinstalls_) {
    jobs.push_back({{"locator", j.locator},
                    {"cluster", j.cluster},
                    {"namespace", j.ns},
                    {"requested", j.requested},
                    {"polls", j.polls}});
  }
  doc["preinstall_jobs"] = std::move(jobs);
  return doc;
}

sdk::Status KantileStore::Load(const JSON& doc) {
  try {
    if (!doc.is_object() || doc.value("format", "") != kStateFormat) {
      return sdk::Fail(std::string("not a state file of this emulator (expected format ") + kStateFormat + ")");
    }
    std::vector<CatalogEntry> cats;
    for (const auto& item : doc.at("catalogs")) {
      CatalogEntry e;
      e.account = item.at("account").get<std::string>();
      if (auto st = DecodeCopy(item.at("catalog"), e.catalog); !st) return st;
      e.catalogRest = Unmodelled::Between(item.at("catalog"), Encode(e.catalog));
      e.catalog.OwningAccount = e.account;
      for (const auto& o : item.at("offerings")) {
        m::Offering off;
        if (auto st = DecodeCopy(o, off); !st) return st;
        if (auto rest = Unmodelled::Between(o, Encode(off)); !rest.Empty()) e.offeringRest[off.ID] = std::move(rest);
        e.offerings.push_back(std::move(off));
      }
      cats.push_back(std::move(e));
    }
    std::map<std::string, m::FilterSettings> filters;
    for (const auto& [account, f] : doc.at("account_filters").items()) {
      if (auto st = DecodeCopy(f, filters[account]); !st) return st;
    }
    std::map<std::string, VersionExtra> extras;
    for (const auto& [id, x] : doc.at("version_extras").items()) {
      extras[id] = VersionExtra{x.at("draft_of").get<std::string>(),
                                x.at("state_before_deprecation").get<std::string>(),
                                x.at("validation_polls").get<int>(), x.at("validation_fails").get<bool>()};
    }
    std::vector<PreinstallJob> jobs;
    for (const auto& j : doc.at("preinstall_jobs")) {
      jobs.push_back(PreinstallJob{j.at("locator").get<std::string>(), j.at("cluster").get<std::string>(),
                                   j.at("namespace").get<std::string>(), j.at("requested").get<int64_t>(),
                                   j.at("polls").get<int>()});
    }
    std::lock_guard lock(mu_);
    catalogs_ = std::move(cats);
    accountFilters_ = std::move(filters);
    extras_ = std::move(extras);
    preinstalls_ = std::move(jobs);
    return {};
  } catch (const std::exception& e) {
    return sdk::Fail(std::string("malformed state file: ") + e.what());
  }
}

void KantileStore::AddSeedCatalog(const std::string& account, m::Catalog catalog,
                                  std::vector<m::Offering> offerings) {
  std::lock_guard lock(mu_);
  catalog.OwningAccount = account;
  catalogs_.push_back(CatalogEntry{account, std::move(catalog), std::move(offerings), {}, {}});
}

// Marks a seeded version as a working copy, as CreateWorkingCopy would. The link is stored by ID
// without a look at the catalogs, so it may be set before or after the catalog is added; a wrong
// original locator shows up when the draft is merged.
void KantileStore::SetSeedDraft(const std::string& draftVersionID, const std::string& originalLocator) {
  std::lock_guard lock(mu_);
  extras_[draftVersionID].draftOf = originalLocator;
}

}  // namespace emu
