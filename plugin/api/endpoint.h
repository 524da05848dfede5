// The API client record of one command action and its request pipeline: token
// check and refresh, identity headers, one transport with the configured time
// limit, request and response dumps for the trace, and the reduction of every
// unsuccessful outcome to an error value. The operations of both services are
// members too; each is implemented in the file of its family.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/api/cancel.h"
#include "plugin/api/query.h"
#include "plugin/api/session.h"
#include "plugin/models/models.h"
#include "plugin/models/stored.h"
#include "sdk/common/error.h"
#include "sdk/rest/client.h"

namespace kt::api {

inline constexpr const char* kAPIVersion = "v1-beta";

// A request body: JSON text ready to send, or none.
using Body = std::optional<std::string>;

// A record written as compact JSON in the member order of the record.
template <class T>
Body JSONBody(const T& record) {
  return kt::models::Dump(ToJSON(record));
}

// Extra request headers (name -> value).
using Headers = std::map<std::string, std::string>;

// Where a successful answer goes: a record, or nothing.
class ResultTarget {
 public:
  ResultTarget() = default;

  template <class T>
  static ResultTarget Record(T* out) {
    ResultTarget i;
    i.decode_ = [out](std::string_view body) { return kt::models::DecodeJSONText(body, *out, /*allowTrailing=*/true); };
    i.render_ = [out] { return kt::models::ToJSONText(*out); };
    i.stream_ = [out](kt::models::TextSource& source) { return kt::models::DecodeJSONStream(source, *out); };
    return i;
  }

  // The same, decoded from text in pieces by `stream` instead (the whole
  // text is still decoded as Record does).
  template <class T>
  static ResultTarget RecordStreamedBy(T* out, std::function<sdk::Status(kt::models::TextSource&)> stream) {
    ResultTarget i = Record(out);
    i.stream_ = std::move(stream);
    return i;
  }

  // The record and, beside it, the whole answer as a document, for a record
  // that is sent back. The body is read whole before either is decoded.
  template <class T>
  static ResultTarget RecordAndDocument(kt::models::Stored<T>* out) {
    ResultTarget i;
    i.decode_ = [out](std::string_view body) -> sdk::Status {
      if (auto st = kt::models::DecodeJSONText(body, out->record, /*allowTrailing=*/true); !st) return st;
      auto document = kt::models::ParseJSON(body, /*allowTrailing=*/true);
      if (!document) return std::unexpected(document.error());
      out->document = std::move(*document);
      return {};
    };
    i.render_ = [out] { return kt::models::ToJSONText(out->record); };
    return i;
  }

  bool Present() const { return static_cast<bool>(decode_); }
  // Decodes one JSON value from the start of `body` into the record, as the
  // text is parsed; anything after that value is ignored.
  sdk::Status Decode(std::string_view body) const { return decode_(body); }
  // The decoded record for the trace; "<nil>" without a record.
  std::string Render() const { return render_ ? render_() : "<nil>"; }
  // Decodes the record from text that arrives in pieces (as Decode does).
  using StreamDecoder = std::function<sdk::Status(kt::models::TextSource&)>;
  const StreamDecoder& Streamer() const { return stream_; }

 private:
  std::function<sdk::Status(std::string_view)> decode_;
  std::function<std::string()> render_;
  StreamDecoder stream_;
};

struct Endpoint;
// Changes an endpoint record once, when it is made (another REST client,
// another cancellation context, ...).
using EndpointOpt = std::function<void(Endpoint&)>;

// A transport whose connect, TLS handshake, response header and idle limits
// are all `timeout` (zero: no limit of its own).
std::shared_ptr<sdk::rest::HTTPClient> newTransport(std::chrono::nanoseconds timeout);

struct Endpoint {
  // The record of a command action over its session; the options are
  // applied to it once, in order.
  explicit Endpoint(kt::api::Session session, const std::vector<EndpointOpt>& opts = {});

  kt::api::Session Session;
  // The access token when the record was made, then the refreshed one;
  // empty: not logged in.
  std::string AccessToken;
  std::string APIVersion = kAPIVersion;
  std::shared_ptr<CancelContext> Context = CancelContext::Background();
  // Made on first use; shared by copies of the record, so they share one pool.
  std::shared_ptr<sdk::rest::Client> restClient;
  // The pause after a token refresh (a real sleep when empty).
  std::function<void(std::chrono::milliseconds)> Sleep;
  // How many requests of a batch are in flight at once; 1 sends them one
  // after another.
  std::size_t BatchConcurrency = sdk::rest::kMaxConnectionsPerHost;

  // Checks the access token's time claims and refreshes it when it is no
  // longer valid. A token that cannot be decoded is left alone.
  sdk::Status refreshIAMTokenIfNeeded();
  // Refreshes the access token whatever its claims say (the second half of
  // refreshIAMTokenIfNeeded).
  sdk::Status refreshIAMToken();
  // The session's catalog-management base URL, unchanged (not parsed or
  // normalised); only the trace line "Request URL" shows it.
  std::string getBaseURL() const;
  // The REST client, made on first use over a transport with the session's
  // time limit.
  std::shared_ptr<sdk::rest::Client> client();
};

// One catalog-management GET of a batch and where its answer goes.
struct BatchRequest {
  std::string path;
  ResultTarget into;
};

struct KantileEndpoint : Endpoint {
  using Endpoint::Endpoint;

  // ---- Request pipeline ----

  sdk::rest::Request newRequest(const std::string& method, const std::string& path, const Body& body,
                                const Headers& headers);
  sdk::rest::Request newPXRequest(const std::string& method, const std::string& path, const Body& body,
                                  const Headers& headers);
  // The not-logged-in error when there is no token, else the token check.
  sdk::Status refreshTokensIfNeeded();
  // Catalog-management API. The response is returned only for a 2xx answer.
  sdk::Result<sdk::rest::Response> makeRequest(const std::string& method, const std::string& path,
                                               const Body& body, const ResultTarget& into);
  sdk::Result<sdk::rest::Response> makeRequestWithHeaders(const std::string& method, const std::string& path,
                                                          const Headers& headers, const Body& body,
                                                          const ResultTarget& into);
  // Global service catalog API.
  sdk::Result<sdk::rest::Response> makePXRequest(const std::string& method, const std::string& path,
                                                 const Body& body, const ResultTarget& into);
  // Sends a built request with the traces around it.
  sdk::Result<sdk::rest::Response> doRequest(const sdk::rest::Request& request, const ResultTarget& into);
  // Catalog-management GETs sent at the same time. Each request gets the
  // checks of makeRequest when it is sent (so a walk that outlasts the
  // token refreshes it when it must, one refresh at a time), and the trace
  // lines of each request are written together, in request order, as
  // makeRequest would write them. The outcome of request i goes to
  // `done(i, ...)` as soon as it is there, in the order the answers complete,
  // its answer decoded into the request's target: the batch holds no more
  // answers than it has in flight.
  using BatchDone = std::function<void(std::size_t, sdk::Result<sdk::rest::Response>&&)>;
  void makeRequests(const std::vector<BatchRequest>& batch, const BatchDone& done);

  // ---- Catalogs ----

  // The page's list as the service sent it (null apart from empty).
  sdk::Result<models::NullableList<models::Catalog>> ListCatalogs();
  sdk::Result<models::Catalog> GetCatalog(const std::string& catalog);
  sdk::Result<models::CatalogContext> GetCatalogContext(const std::string& catalog);
  sdk::Status CreateCatalog(const std::string& label, const std::string& resourceGroupID,
                            const std::string& shortDescription);
  // The catalog with the document it came in, for UpdateCatalog.
  sdk::Result<models::Stored<models::Catalog>> GetStoredCatalog(const std::string& catalog);
  // Sends the catalog's document back to the record's ID.
  sdk::Status UpdateCatalog(const models::Stored<models::Catalog>& catalog);
  sdk::Status DeleteCatalog(const std::string& catalog);

  // ---- Offerings ----

  sdk::Result<models::Offerings> GetOfferings(const std::string& catalogID);
  // The same, handing each offering of the page to `each`, in order: while
  // the answer arrives when it is decoded as it comes, else once it is
  // decoded. Null means the offerings handed so far are to be forgotten.
  // `each` may take an offering's contents; the page keeps what it leaves.
  // On an error, what `each` saw is not the page.
  sdk::Result<models::Offerings> GetOfferingsEach(const std::string& catalogID,
                                                  const std::function<void(models::Offering*)>& each);
  sdk::Result<models::Offerings> GetPublicOfferings(const std::string& selection, const std::string& catalogID,
                                                    bool digest);
  sdk::Result<models::Offering> GetOffering(const std::string& catalogID, const std::string& offeringID);
  // The offering with the document it came in, for UpdateOffering.
  sdk::Result<models::Stored<models::Offering>> GetStoredOffering(const std::string& catalogID,
                                                                  const std::string& offeringID);
  // Sends the offering's document back.
  sdk::Status UpdateOffering(const std::string& catalogID, const std::string& offeringID,
                             const models::Stored<models::Offering>& offering);
  sdk::Status ImportOffering(const std::string& catalog, const std::string& zipURL,
                             const std::string& includeConfig);
  sdk::Status DeleteOffering(const std::string& catalog, const std::string& offering);

  // ---- Versions ----

  sdk::Status ImportVersion(const std::string& catalog, const std::string& offering,
                            const std::string& targetVersion, const std::string& zipURL,
                            const std::string& includeConfig);
  sdk::Status ReloadVersion(const std::string& catalog, const std::string& offering,
                            const std::string& targetVersion, const std::string& zipURL,
                            const std::string& includeConfig);
  // The offering that holds the version.
  sdk::Result<models::Offering> GetVersion(const std::string& versionLocator);
  sdk::Result<models::InstallTarget> ValidateOffering(const std::string& versionLocator,
                                                      const models::OfferingRequestBody& body);
  sdk::Result<models::ValidationStatus> ValidateStatus(const std::string& versionLocator);
  sdk::Status PreinstallOffering(const std::string& versionLocator, const models::OfferingRequestBody& body);
  sdk::Result<models::PreinstallStatus> GetPreinstallStatus(const std::string& versionLocator,
                                                            const std::string& clusterID,
                                                            const std::string& ns);
  sdk::Status PromoteOfferingToAccount(const std::string& versionLocator);
  sdk::Status PromoteOfferingToZolt(const std::string& versionLocator);
  sdk::Status PromoteOfferingToPublic(const std::string& versionLocator);
  sdk::Status DeprecateOffering(const std::string& versionLocator);
  sdk::Status CreateDraft(const std::string& versionLocator);
  sdk::Status MergeDraft(const std::string& versionLocator);
  sdk::Status DeleteVersion(const std::string& versionLocator);

  // ---- Account filter and permission contexts ----

  sdk::Result<models::AccountFilter> GetAccountFilter();
  sdk::Status SetAccountFilter(const models::AccountFilter& filter);
  sdk::Result<models::LandingContext> GetLandingContext();

  // ---- Name lookups ----

  // The ID of the one catalog whose ID is the text or whose label equals it
  // ignoring letter case.
  sdk::Result<std::string> lookupCatalogID(const std::string& catalog);
  // The same for an offering of a catalog.
  sdk::Result<std::string> lookupOfferingID(const std::string& catalogID, const std::string& offering);

  // ---- Search over catalogs, offerings and versions ----

  // Catalogs whose label contains the catalog query (or whose ID is it), each
  // with its matching offerings and, in their kinds, the matching versions.
  sdk::Result<std::vector<models::Catalog>> Search(const std::string& catalogQuery,
                                                   const std::string& offeringQuery,
                                                   const std::string& versionQuery);

  // ---- Global service catalog ----

  // Whether the user may read the probe object (any 2xx answer).
  bool IsWhitelisted();
  // The category tree; none when the answer carries no "categories".
  sdk::Result<std::optional<models::JSON>> GetCategories();
  sdk::Result<models::PXobject> GetPXObject(const std::string& objectID);
  // The ID of the object with that ID, or else of the search result whose name
  // equals the text.
  sdk::Result<std::string> SearchForPXObject(const std::string& idOrName);
  sdk::Result<models::PXSearchResult> SearchServices(const SearchOption& option, bool global);
};

}  // namespace kt::api
