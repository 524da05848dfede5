// The in-memory catalog-management service: catalogs of each account, their
// offerings with kinds and versions, the version lifecycle, validation and
// preinstall jobs, account filters and the permission contexts. Thread-safe:
// every operation takes the one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugin/models/models.h"
#include "tools/emulator/unmodelled.h"
#include "tools/emulator/util.h"

namespace emu {

namespace m = kt::models;

// Names of the permissions that --deny can switch off.
const std::set<std::string>& PermissionNames();

// The preinstall script a Helm chart version carries: it creates the chart's
// namespace.
m::Script NamespacePreinstall(std::string instructions);

struct KantileSettings {
  std::set<std::string> denied;
  int64_t jobSeconds = 5;  // a job ends this long after it was requested...
  int jobPolls = 3;        // ...or on this status read, whichever comes first
  std::string baseURL;     // fills the url members of answers
  // An update of an offering or a catalog replaces the whole stored record
  // with the body, as the production service does: an offering's kinds, and
  // the members that the records do not model. Otherwise an offering keeps
  // its stored kinds, and both keep the stored members that the records do
  // not model and the body does not carry.
  bool replaceKinds = false;
  std::string versionAnswer = "full";  // "no-kinds", "no-versions": version lookups answer less
};

// The publication levels in rising order.
enum class PublishLevel { Account = 1, Zolt = 2, Public = 3 };

class KantileStore {
 public:
  explicit KantileStore(KantileSettings settings);

  bool Allowed(const std::string& permission) const { return settings_.denied.count(permission) == 0; }
  void SetBaseURL(std::string url);

  // Catalogs.
  m::Catalogs ListCatalogs(const std::string& account);
  Outcome<m::Catalog> GetCatalog(const std::string& account, const std::string& id);
  Outcome<m::Catalog> CreateCatalog(const std::string& account, const std::string& label,
                                    const std::string& resourceGroup, const std::string& description);
  // `document`: the body as sent, for the members the record does not hold.
  Outcome<m::Catalog> UpdateCatalog(const std::string& account, const std::string& id, m::Catalog body,
                                    const JSON& document);
  Outcome<void> DeleteCatalog(const std::string& account, const std::string& id);

  // Contexts and the account filter.
  m::LandingContext GetLandingContext(const std::string& account);
  Outcome<m::CatalogContext> GetCatalogContext(const std::string& account, const std::string& id);
  m::AccountFilter GetAccountFilter(const std::string& account);
  Outcome<m::AccountFilter> SetAccountFilter(const std::string& account, m::AccountFilter body);

  // Offerings.
  Outcome<m::Offerings> ListOfferings(const std::string& account, const std::string& catalogID);
  Outcome<m::Offerings> ListPublishedOfferings(const std::string& account, const std::string& select,
                                               const std::string& catalogID, bool digest);
  Outcome<m::Offering> GetOffering(const std::string& account, const std::string& catalogID,
                                   const std::string& offeringID);
  Outcome<m::Offering> UpdateOffering(const std::string& account, const std::string& catalogID,
                                      const std::string& offeringID, m::Offering body, const JSON& document);
  Outcome<void> DeleteOffering(const std::string& account, const std::string& catalogID,
                               const std::string& offeringID);
  Outcome<m::Offering> ImportOffering(const std::string& account, const std::string& catalogID,
                                      const std::string& zipURL, bool includeConfig);
  Outcome<m::Offering> ImportVersion(const std::string& account, const std::string& catalogID,
                                     const std::string& offeringID, const std::string& zipURL,
                                     const std::string& targetVersion, bool includeConfig);
  Outcome<m::Offering> ReloadVersion(const std::string& account, const std::string& catalogID,
                                     const std::string& offeringID, const std::string& zipURL,
                                     const std::string& targetVersion, bool includeConfig);

  // Versions, addressed by their locator "<catalog ID>.<version ID>".
  Outcome<m::Offering> GetVersion(const std::string& account, const std::string& locator);
  Outcome<m::Offering> Publish(const std::string& account, const std::string& locator, PublishLevel level);
  Outcome<m::Offering> Deprecate(const std::string& account, const std::string& locator);
  Outcome<m::Offering> CreateWorkingCopy(const std::string& account, const std::string& locator);
  Outcome<m::Offering> MergeWorkingCopy(const std::string& account, const std::string& locator);
  Outcome<void> DeleteVersion(const std::string& account, const std::string& locator);

  // Jobs.
  Outcome<m::InstallTarget> Validate(const std::string& account, const std::string& locator,
                                     const m::OfferingRequestBody& body);
  Outcome<m::ValidationStatus> GetValidationStatus(const std::string& account, const std::string& locator);
  Outcome<void> Preinstall(const std::string& account, const std::string& locator,
                           const m::OfferingRequestBody& body);
  Outcome<m::PreinstallStatus> GetPreinstallStatus(const std::string& account, const std::string& locator,
                                                   const std::string& cluster, const std::string& ns);

  // Answers: the JSON form of records the store gave out, with the members of
  // the stored documents that the records do not hold.
  JSON Answer(const std::string& account, const m::Catalog& catalog);
  JSON Answer(const std::string& account, const m::Offering& offering);
  JSON Answer(const std::string& account, const m::Catalogs& page);
  JSON Answer(const std::string& account, const m::Offerings& page);

  // The whole model as a JSON document, and back.
  JSON Save();
  sdk::Status Load(const JSON& doc);

  // Seeding: adds a catalog as it is (its offerings' locators must name it).
  void AddSeedCatalog(const std::string& account, m::Catalog catalog, std::vector<m::Offering> offerings);
  // Marks a seeded version as the working copy of another.
  void SetSeedDraft(const std::string& draftVersionID, const std::string& originalLocator);

 private:
  struct CatalogEntry {
    std::string account;
    m::Catalog catalog;
    std::vector<m::Offering> offerings;
    // What the stored documents hold beyond the records: of the catalog, and
    // of each offering by ID.
    Unmodelled catalogRest;
    std::map<std::string, Unmodelled> offeringRest;
  };
  // Facts about a version that its record does not carry.
  struct VersionExtra {
    std::string draftOf;                 // locator of the version this is a working copy of
    std::string stateBeforeDeprecation;  // restored when a working copy of it is merged
    int validationPolls = 0;
    bool validationFails = false;
  };
  struct PreinstallJob {
    std::string locator, cluster, ns;
    int64_t requested = 0;
    int polls = 0;
  };
  struct VersionRef {
    CatalogEntry* entry = nullptr;
    m::Offering* offering = nullptr;
    std::size_t kind = 0;
    std::size_t version = 0;
    m::Kind& Kind() const { return offering->Kinds[kind]; }
    m::Version& Version() const { return offering->Kinds[kind].Versions[version]; }
  };

  CatalogEntry* FindCatalog(const std::string& account, const std::string& id);
  Outcome<VersionRef> FindVersion(const std::string& account, const std::string& locator);
  // The version, or Forbidden(refusal) when `permission` is switched off (a
  // missing version is reported first).
  Outcome<VersionRef> FindVersion(const std::string& account, const std::string& locator,
                                  const std::string& permission, const std::string& refusal);
  m::Offering* FindOfferingIn(CatalogEntry& entry, const std::string& offeringID);
  m::Catalog CatalogOut(const CatalogEntry& entry) const;
  m::Offering OfferingOut(const CatalogEntry& entry, const m::Offering& offering) const;
  m::Offering VersionView(const VersionRef& ref) const;
  m::Version NewVersion(const CatalogEntry& entry, const struct ArchiveInfo& info, const std::string& zipURL,
                        bool includeConfig) const;
  void Touch(m::Offering& offering) const;
  void Advance(m::Version& version, VersionExtra& extra);
  m::FilterSettings& AccountFilterOf(const std::string& account);
  // The catalog of that ID, preferably of the account (public offerings come
  // from every account); callers hold the lock.
  const CatalogEntry* EntryForAnswer(const std::string& account, const std::string& id) const;
  JSON AnswerLocked(const std::string& account, const m::Catalog& catalog) const;
  JSON AnswerLocked(const std::string& account, const m::Offering& offering) const;

  KantileSettings settings_;
  std::mutex mu_;
  std::vector<CatalogEntry> catalogs_;
  std::map<std::string, m::FilterSettings> accountFilters_;
  std::map<std::string, VersionExtra> extras_;  // by version ID
  std::vector<PreinstallJob> preinstalls_;
};

// Whether a filter shows an offering (used for the public offering listing).
bool FilterShows(const m::FilterSettings& filter, const m::Offering& offering);

}  // namespace emu
