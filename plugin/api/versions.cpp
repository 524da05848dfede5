// Version operations: import and reload from a zip, lookup, validation,
// preinstall, publication, deprecation and drafts.
#include "plugin/api/endpoint.h"
#include "plugin/api/operation.h"

namespace kt::api {

namespace {

// The placeholders are filled by position, in the order FromZip passes them: catalog ID, offering
// ID, zip URL, target version, include setting. The values are all strings, so a changed order
// here or in FromZip would still compile and send them under the wrong names. The reload path has
// to keep the same order.
constexpr Operation kImportVersion{
    "POST", "/api/v1-beta/catalogs/{}/offerings/{}/version?zipurl={}&targetVersion={}&includeConfig={}", 201,
    Wrap::kLower};
constexpr Operation kReloadVersion{
    "PUT", "/api/v1-beta/catalogs/{}/offerings/{}/reload?zipurl={}&targetVersion={}&includeConfig={}", 200,
    Wrap::kLower};
constexpr Operation kGetVersion{"GET", "/api/v1-beta/versions/{}", 200, Wrap::kUpper};
// Shares its path with kValidateStatus; the method alone tells starting a validation from reading
// its state. In HTTP, 202 means the work was accepted and may still be running, which is why there
// is a separate status request.
constexpr Operation kValidateOffering{"POST", "/api/v1-beta/versions/{}/validation/install", 202, Wrap::kUpper};
constexpr Operation kValidateStatus{"GET", "/api/v1-beta/versions/{}/validation/install", 200, Wrap::kUpper};
constexpr Operation kPreinstallOffering{"POST", "/api/v1-beta/versions/{}/preinstall", 202, Wrap::kLower};
// Lies under /ui/v1, unlike the other paths of this table. The cluster and the namespace travel in
// the query, after the version locator.
constexpr Operation kGetPreinstallStatus{"GET", "/ui/v1/versions/{}/preinstall?cluster_id={}&namespace={}", 200,
                                         Wrap::kUpper};

// The version commands that send nothing but the locator.
constexpr Operation kPromoteToAccount{"POST", "/api/v1-beta/versions/{}/account-publish", 202, Wrap::kUpper};
constexpr Operation kPromoteToZolt{"POST", "/api/v1-beta/versions/{}/zolt-publish", 202, Wrap::kUpper};
constexpr Operation kPromoteToPublic{"POST", "/api/v1-beta/versions/{}/public-publish", 202, Wrap::kUpper};
constexpr Operation kDeprecate{"POST", "/api/v1-beta/versions/{}/deprecate", 202, Wrap::kUpper};
constexpr Operation kCreateDraft{"POST", "/api/v1-beta/versions/{}/workingcopy", 200, Wrap::kUpper};
constexpr Operation kMergeDraft{"POST", "/api/v1-beta/versions/{}/commit", 200, Wrap::kUpper};
// The path is the same as that of kGetVersion, so only the method separates a lookup from a
// deletion.
constexpr Operation kDeleteVersion{"DELETE", "/api/v1-beta/versions/{}", 200, Wrap::kUpper};

// Sends an operation whose path has exactly one placeholder, the version locator. The request
// carries no body, and the empty result target names no record to decode the answer into, so the
// caller learns only whether it worked.
sdk::Status OnVersion(KantileEndpoint& ep, const Operation& op, const std::string& locator) {
  return Perform(ep, op, FillPath(op.path, {locator}), {}, ResultTarget());
}

// Import and reload differ only in the operation passed in. The names are first resolved to IDs,
// in this order because the offering is looked up inside the catalog found before it. A failed
// lookup returns its own error at once, and the import or reload request is then not sent.
sdk::Status FromZip(KantileEndpoint& ep, const Operation& op, const std::string& catalog, const std::string& offering,
                    const std::string& targetVersion, const std::string& zipURL, const std::string& includeConfig) {
  auto catalogID = ep.lookupCatalogID(catalog);
  if (!catalogID) return std::unexpected(catalogID.error());
  auto offeringID = ep.lookupOfferingID(*catalogID, offering);
  if (!offeringID) return std::unexpected(offeringID.error());
  return Perform(ep, op, FillPath(op.path, {*catalogID, *offeringID, zipURL, targetVersion, includeConfig}), {},
                 ResultTarget());
}

}  // namespace

// Takes the target version before the zip URL, while the path wants them the other way round;
// FromZip does the swap.
sdk::Status KantileEndpoint::ImportVersion(const std::string& catalog, const std::string& offering,
                                           const std::string& targetVersion, const std::string& zipURL,
                                           const std::string& includeConfig) {
  return FromZip(*this, kImportVersion, catalog, offering, targetVersion, zipURL, includeConfig);
}

sdk::Status KantileEndpoint::ReloadVersion(const std::string& catalog, const std::string& offering,
                                           const std::string& targetVersion, const std::string& zipURL,
                                           const std::string& includeConfig) {
  return FromZip(*this, kReloadVersion, catalog, offering, targetVersion, zipURL, includeConfig);
}

// The answer is decoded as an offering, not as a bare version.
sdk::Result<models::Offering> KantileEndpoint::GetVersion(const std::string& versionLocator) {
  return Fetch<models::Offering>(*this, kGetVersion, FillPath(kGetVersion.path, {versionLocator}));
}

// Sends the body as JSON and returns the install target from the answer to the start request; how
// the validation goes on is read with ValidateStatus.
sdk::Result<models::InstallTarget> KantileEndpoint::ValidateOffering(const std::string& versionLocator,
                                                                     const models::OfferingRequestBody& body) {
  return Fetch<models::InstallTarget>(*this, kValidateOffering, FillPath(kValidateOffering.path, {versionLocator}),
                                      JSONBody(body));
}

sdk::Result<models::ValidationStatus> KantileEndpoint::ValidateStatus(const std::string& versionLocator) {
  return Fetch<models::ValidationStatus>(*this, kValidateStatus, FillPath(kValidateStatus.path, {versionLocator}));
}

// Takes the same kind of body as ValidateOffering but gives back only success or failure. The
// state of the preinstall comes from GetPreinstallStatus, which needs the cluster and the
// namespace besides the locator.
sdk::Status KantileEndpoint::PreinstallOffering(const std::string& versionLocator,
                                                const models::OfferingRequestBody& body) {
  return Perform(*this, kPreinstallOffering, FillPath(kPreinstallOffering.path, {versionLocator}), JSONBody(body),
                 ResultTarget());
}

sdk::Result<models::PreinstallStatus> KantileEndpoint::GetPreinstallStatus(const std::string& versionLocator,
                                                                           const std::string& clusterID,
                                                                           const std::string& ns) {
  return Fetch<models::PreinstallStatus>(*this, kGetPreinstallStatus,
                                         FillPath(kGetPreinstallStatus.path, {versionLocator, clusterID, ns}));
}

// This method and the ones below it differ only in the operation they hand to OnVersion. A new
// command fits this form if its path takes just the locator and its answer holds nothing the
// caller needs.
sdk::Status KantileEndpoint::PromoteOfferingToAccount(const std::string& l) { return OnVersion(*this, kPromoteToAccount, l); }
sdk::Status KantileEndpoint::PromoteOfferingToZolt(const std::string& l) { return OnVersion(*this, kPromoteToZolt, l); }
sdk::Status KantileEndpoint::PromoteOfferingToPublic(const std::string& l) { return OnVersion(*this, kPromoteToPublic, l); }
sdk::Status KantileEndpoint::DeprecateOffering(const std::string& l) { return OnVersion(*this, kDeprecate, l); }
// Returns a status only, so nothing the service says about the new draft reaches the caller from
// here.
sdk::Status KantileEndpoint::CreateDraft(const std::string& l) { return OnVersion(*this, kCreateDraft, l); }
sdk::Status KantileEndpoint::MergeDraft(const std::string& l) { return OnVersion(*this, kMergeDraft, l); }
sdk::Status KantileEndpoint::DeleteVersion(const std::string& l) { return OnVersion(*this, kDeleteVersion, l); }

}  // namespace kt::api
