// Routes of the catalog-management API.
#include "tools/emulator/server.h"
#include "tools/emulator/stream_page.h"

namespace emu {

namespace m = kt::models;

namespace {

using Req = httplib::Request;
using Res = httplib::Response;

// Index 0 is the whole matched path, so captured IDs start at 1: for
// /api/v1-beta/catalogs/abc/offerings/def, 1 gives abc and 2 gives def. An index beyond the groups
// of the route's pattern yields an empty string rather than an error.
std::string Match(const Req& req, std::size_t i) { return req.matches.size() > i ? std::string(req.matches[i]) : ""; }

// A catalog, an offering or a page of them, with the members of the stored
// documents that the records do not hold.
template <class T>
void ReplyStored(Res& res, int okStatus, KantileStore& k, const std::string& acct, const Outcome<T>& out) {
  // A failed outcome holds no record to dereference, so it must leave here; the error then brings
  // its own status and okStatus goes unused.
  if (!out) return SendError(res, out.error());
  SendJSON(res, okStatus, k.Answer(acct, *out));
}

// The body of an update as a record and as the document it was sent in.
template <class T>
Outcome<std::pair<T, JSON>> UpdateBody(const Req& req) {
  // The body is read twice: as the typed record, whose error is reported first, and as raw JSON,
  // which keeps members the record type has no field for. The update methods of the store take
  // both.
  auto body = BodyAs<T>(req);
  if (!body) return std::unexpected(body.error());
  auto document = m::ParseJSON(req.body);
  if (!document) return BadRequest("Malformed JSON body: " + document.error().message);
  return std::pair<T, JSON>(std::move(*body), std::move(*document));
}

}  // namespace

// Init creates the store before it calls this, because the handlers keep a reference to it for as
// long as the server answers. The account that they pass to the store comes from the token that
// Guard has verified, not from the path or the body.
void InstallKantileRoutes(Server& s, httplib::Server& http) {
  KantileStore& k = s.Kantile();
  const std::string catalogs = "/api/v1-beta/catalogs";
  // Each pattern extends the one before, so group numbers stay fixed: 1 is the catalog and 2 the
  // offering. A group stops at a slash and httplib matches the whole path, so this pattern does
  // not take requests for paths below a catalog.
  const std::string catalog = catalogs + "/([^/]+)";
  const std::string offering = catalog + "/offerings/([^/]+)";
  const std::string version = "/api/v1-beta/versions/([^/]+)";

  http.Get(catalogs, s.Guard([&k](const Req&, Res& res, const std::string& acct) {
    SendJSON(res, 200, k.Answer(acct, k.ListCatalogs(acct)));
  }));
  http.Post(catalogs, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    auto doc = m::ParseJSON(req.body);
    if (!doc) return SendError(res, ApiError{400, "bad_request", "Malformed JSON body: " + doc.error().message});
    // Without this check an array would pass as a body in which all three members are absent.
    if (!doc->is_object()) return SendError(res, ApiError{400, "bad_request", "The body must be a JSON object"});
    // Three results are kept apart: an absent or null member becomes an empty text, a string is
    // returned as it is, and any other type gives nullopt. So {"label": null} goes on to
    // CreateCatalog with an empty label, while {"label": 5} is answered with 400.
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = doc->find(key);
      if (it == doc->end() || it->is_null()) return std::string();
      if (!it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    auto label = text("label");
    auto group = text("resource_group_id");
    auto description = text("short_description");
    if (!label || !group || !description) {
      return SendError(res, ApiError{400, "bad_request",
                                     "label, resource_group_id and short_description must be texts"});
    }
    Reply(res, 201, k.CreateCatalog(acct, *label, *group, *description));
  }));
  http.Get(catalog, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 200, k, acct, k.GetCatalog(acct, Match(req, 1)));
  }));
  http.Put(catalog, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    auto body = UpdateBody<m::Catalog>(req);
    if (!body) return SendError(res, body.error());
    // Only the record is moved from; the document is the other half of the pair and stays intact
    // whichever argument is evaluated first.
    ReplyStored(res, 200, k, acct, k.UpdateCatalog(acct, Match(req, 1), std::move(body->first), body->second));
  }));
  http.Delete(catalog, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    Reply(res, 200, k.DeleteCatalog(acct, Match(req, 1)));
  }));

  http.Get(catalog + "/offerings", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    // The account is captured by value because the parameter refers to a string local to Guard's
    // wrapper, which is gone once the handler returns. The store outlives the request, so a
    // reference to it is enough.
    ReplyPage(res, k.ListOfferings(acct, Match(req, 1)),
              // The records of a long page are written after this returns.
              [&k, acct](const m::Offering& o) { return k.Answer(acct, o); });
  }));
  http.Get(offering, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 200, k, acct, k.GetOffering(acct, Match(req, 1), Match(req, 2)));
  }));
  http.Put(offering, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    auto body = UpdateBody<m::Offering>(req);
    if (!body) return SendError(res, body.error());
    ReplyStored(res, 200, k, acct,
                k.UpdateOffering(acct, Match(req, 1), Match(req, 2), std::move(body->first), body->second));
  }));
  http.Delete(offering, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    Reply(res, 200, k.DeleteOffering(acct, Match(req, 1), Match(req, 2)));
  }));
  // The import's inputs come from the query, not the body. A missing zipurl reaches the store as
  // an empty text, and includeConfig counts as set only for "true" in any letter case, so
  // includeConfig=1 means false.
  http.Post(catalog + "/import/offerings", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 201, k, acct,
                k.ImportOffering(acct, Match(req, 1), Param(req, "zipurl"), BoolParam(req, "includeConfig")));
  }));
  http.Post(offering + "/version", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 201, k, acct,
                k.ImportVersion(acct, Match(req, 1), Match(req, 2), Param(req, "zipurl"), Param(req, "targetVersion"),
                                BoolParam(req, "includeConfig")));
  }));
  // Takes the same query parameters as the import of a version above, but answers 200 instead of
  // 201.
  http.Put(offering + "/reload", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 200, k, acct,
                k.ReloadVersion(acct, Match(req, 1), Match(req, 2), Param(req, "zipurl"), Param(req, "targetVersion"),
                                BoolParam(req, "includeConfig")));
  }));
  // This path names no catalog; select and catalog are optional query texts that arrive empty when
  // absent.
  http.Get("/api/v1-beta/offerings", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 200, k, acct,
                k.ListPublishedOfferings(acct, Param(req, "select"), Param(req, "catalog"), BoolParam(req, "digest")));
  }));

  http.Get(version, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    ReplyStored(res, 200, k, acct, k.GetVersion(acct, Match(req, 1)));
  }));
  http.Delete(version, s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    Reply(res, 200, k.DeleteVersion(acct, Match(req, 1)));
  }));
  // One route serves six operations, told apart by the second group:
  // /api/v1-beta/versions/abc/commit gives the locator abc and the operation commit. The
  // alternation is closed, so other words never reach this handler.
  http.Post(version + "/(account-publish|zolt-publish|public-publish|deprecate|workingcopy|commit)",
            s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
              std::string locator = Match(req, 1);
              std::string op = Match(req, 2);
              // Capturing by reference is fine here, since the lambda is called only before the
              // handler returns.
              auto reply = [&](int status, const Outcome<m::Offering>& out) { ReplyStored(res, status, k, acct, out); };
              if (op == "account-publish") return reply(202, k.Publish(acct, locator, PublishLevel::Account));
              if (op == "zolt-publish") return reply(202, k.Publish(acct, locator, PublishLevel::Zolt));
              if (op == "public-publish") return reply(202, k.Publish(acct, locator, PublishLevel::Public));
              if (op == "deprecate") return reply(202, k.Deprecate(acct, locator));
              if (op == "workingcopy") return reply(200, k.CreateWorkingCopy(acct, locator));
              // Only commit is left at this point. An operation added to the pattern without its
              // own test above would end up here and merge the working copy.
              reply(200, k.MergeWorkingCopy(acct, locator));
            }));
  // The 202 answers the start of a validation; the GET on the same path reports its status.
  http.Post(version + "/validation/install", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    auto body = BodyAs<m::OfferingRequestBody>(req);
    if (!body) return SendError(res, body.error());
    Reply(res, 202, k.Validate(acct, Match(req, 1), *body));
  }));
  http.Get(version + "/validation/install", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    Reply(res, 200, k.GetValidationStatus(acct, Match(req, 1)));
  }));
  http.Post(version + "/preinstall", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    // The client sends a body of its own record; an absent body means an
    // empty request.
    m::OfferingRequestBody body;
    // Empty text is not valid JSON, so parsing it would turn a permitted request into an error. A
    // body that is present but does not parse is still refused, not treated as empty.
    if (!req.body.empty()) {
      auto parsed = BodyAs<m::OfferingRequestBody>(req);
      if (!parsed) return SendError(res, parsed.error());
      body = std::move(*parsed);
    }
    Reply(res, 202, k.Preinstall(acct, Match(req, 1), body));
  }));
  // The status is read under /ui/v1, not under the path that starts the preinstall, so the shared
  // version pattern does not fit. Cluster and namespace come from the query and are empty when
  // left out.
  http.Get("/ui/v1/versions/([^/]+)/preinstall", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    Reply(res, 200, k.GetPreinstallStatus(acct, Match(req, 1), Param(req, "cluster_id"), Param(req, "namespace")));
  }));

  // No ID appears in the path: the caller's account alone selects the filter, here and in the PUT
  // below.
  http.Get("/api/v1-beta/catalogaccount", s.Guard([&k](const Req&, Res& res, const std::string& acct) {
    SendJSON(res, 200, m::ToJSON(k.GetAccountFilter(acct)));
  }));
  http.Put("/api/v1-beta/catalogaccount", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    auto body = BodyAs<m::AccountFilter>(req);
    if (!body) return SendError(res, body.error());
    Reply(res, 200, k.SetAccountFilter(acct, std::move(*body)));
  }));
  http.Get("/ui/v1/landing/context", s.Guard([&k](const Req&, Res& res, const std::string& acct) {
    SendJSON(res, 200, m::ToJSON(k.GetLandingContext(acct)));
  }));
  // Unlike the landing context, this one names a catalog and the lookup can fail, so the outcome
  // goes through Reply.
  http.Get("/ui/v1/catalogs/([^/]+)/context", s.Guard([&k](const Req& req, Res& res, const std::string& acct) {
    Reply(res, 200, k.GetCatalogContext(acct, Match(req, 1)));
  }));
}

}  // namespace emu
