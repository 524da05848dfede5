// Routes of the global service catalog and of the IAM token service.
#include <charconv>

#include "deploy_settings.h"
#include "tools/emulator/seed.h"
#include "tools/emulator/server.h"

namespace emu {

namespace m = kt::models;

namespace {

using Req = httplib::Request;
using Res = httplib::Response;

// Tries the names in order and takes the first one that holds a complete number:
// "_offset=abc&offset=20" gives 20 for the pair _offset, offset. Texts such as "12x" and numbers
// too large for 64 bits are passed over. Negative numbers are returned as they are, so callers
// must handle the range; Search does so for paging.
int64_t IntParam(const Req& req, std::initializer_list<const char*> keys, int64_t fallback) {
  for (const char* key : keys) {
    std::string text = Param(req, key);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return v;
  }
  return fallback;
}

// Works byte by byte, so a multi-byte character becomes several escapes. The unsigned type keeps
// the shift below within the 16 hex digits. The colon stays readable: "kind:service a" becomes
// "kind:service%20a".
std::string Escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The IAM service's error document.
void SendIAMError(Res& res, int status, const std::string& code, const std::string& message) {
  // This service has its own error layout, separate from ApiError, and each error gets a fresh
  // request ID.
  JSON body = {{"errorCode", code},
               {"errorMessage", message},
               {"errorDetails", ""},
               {"context", {{"requestId", NewUUID()}, {"requestType", "incoming.Identity_Token"}}}};
  SendJSON(res, status, body);
}

}  // namespace

// The guard still runs, but the handlers ignore the account, so all accounts see the same global
// catalog. The category route has to be registered before the one that takes any ID, because the
// server uses the first pattern that matches.
void InstallPandexRoutes(Server& s, httplib::Server& http) {
  PandexStore& px = s.Pandex();
  http.Get("/api/v1/catalog_features_categories", s.Guard([&px](const Req& req, Res& res, const std::string&) {
    // Without a depth parameter the fallback 0 asks for the uncut tree.
    SendJSON(res, 200, m::ToJSON(px.Categories(static_cast<int>(IntParam(req, {"depth"}, 0)))));
  }));
  auto search = s.Guard([&px](const Req& req, Res& res, const std::string&) {
    SearchRequest r;
    r.q = Param(req, "q");
    r.sortBy = Param(req, "sort-by");
    r.descending = BoolParam(req, "descending");
    r.global = BoolParam(req, "global");
    r.offset = IntParam(req, {"_offset", "offset"}, 0);
    r.limit = IntParam(req, {"_limit", "limit"}, 50);
    // Rebuilt from the parsed values with the offset and limit left out, because Search appends
    // its own to form the paging links. Leaving the old ones in would repeat them in each link.
    r.selfPath = "/api/v1/?descending=" + std::string(r.descending ? "true" : "false") +
                 "&global=" + (r.global ? "true" : "false") + "&q=" + Escape(r.q) +
                 (r.sortBy.empty() ? "" : "&sort-by=" + Escape(r.sortBy));
    Reply(res, 200, px.Search(r));
  });
  http.Get("/api/v1/", search);
  http.Get("/api/v1", search);
  http.Get("/api/v1/([^/]+)", s.Guard([&s, &px](const Req& req, Res& res, const std::string&) {
    std::string id = req.matches[1];
    // Comes before the lookup, so a refused caller gets 403 whether or not the object exists.
    if (id == kAllowListObjectID && !s.Kantile().Allowed("allow-list")) {
      return SendError(res, ApiError{403, "forbidden", "You are not on the access list of this service"});
    }
    auto o = px.Get(id);
    if (!o) return SendError(res, ApiError{404, "not_found", "No catalog object with ID " + id});
    SendJSON(res, 200, m::ToJSON(*o));
  }));
}

void InstallIAMRoutes(Server& s, httplib::Server& http) {
  http.Get("/identity/.well-known/openid-configuration", [&s](const Req& req, Res& res) {
    // Takes the host from the request, so the endpoints work under whatever name and port the
    // client used to get here.
    std::string base = std::string(s.Opts().TLS() ? "https" : "http") + "://" + req.get_header_value("Host");
    SendJSON(res, 200,
             {{"issuer", base + "/identity"},
              {"authorization_endpoint", base + "/identity/authorize"},
              {"token_endpoint", base + "/identity/token"},
              {"passcode_endpoint", base + "/identity/passcode"}});
  });
  http.Post("/identity/token", [&s](const Req& req, Res& res) {
    // The client authenticates itself with Basic credentials.
    std::string auth = req.get_header_value("Authorization");
    std::string expected = std::string("hv:") + deploy::kIAMClientSecret;
    bool clientOK = false;
    // The scheme name is compared without regard to case; the length check makes sure something
    // follows its six characters.
    if (auth.size() > 6 && ToLower(auth.substr(0, 6)) == "basic ") {
      auto decoded = Base64Decode(auth.substr(6));
      clientOK = decoded && *decoded == expected;
    }
    // Comes before any look at the form, so a wrong client gets 401 whatever it sent.
    if (!clientOK) return SendIAMError(res, 401, "HVNIM0308E", "Client authentication failed");
    // Tests only the start of the header, which lets a suffix such as "; charset=UTF-8" through.
    if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") != 0) {
      return SendIAMError(res, 400, "HVNIM0101E", "The request must be a form (application/x-www-form-urlencoded)");
    }
    std::string grant = Param(req, "grant_type");
    Identity who;
    // Only the two ends of the grant name are compared; the part between them may be anything.
    if (grant.starts_with("urn:") && grant.ends_with(":grant-type:apikey")) {
      std::string key = Param(req, "apikey");
      if (key.empty()) return SendIAMError(res, 400, "HVNIM0109E", "Property missing or empty: apikey");
      auto it = s.Opts().apiKeys.find(key);
      if (it == s.Opts().apiKeys.end()) {
        return SendIAMError(res, 400, "HVNIM0415E", "Provided API key could not be found");
      }
      who.account = it->second;
      // Derived from the account's first eight characters, so the same key leads to the same user
      // each time; a shorter account name is used whole.
      who.email = "dev." + it->second.substr(0, 8) + "@example.com";
    } else if (grant == "refresh_token") {
      std::string token = Param(req, "refresh_token");
      if (token.empty()) return SendIAMError(res, 400, "HVNIM0109E", "Property missing or empty: refresh_token");
      auto claims = s.Tokens().Verify(token, "refresh");
      if (!claims) return SendIAMError(res, 400, "HVNIM0407E", "Provided refresh token is invalid or expired");
      auto acc = claims->find("account");
      // The claims are free-form JSON, so each level is checked before it is read. If one does not
      // fit, the account stays empty and the request is refused below.
      if (acc != claims->end() && acc->is_object() && acc->contains("bss") && (*acc)["bss"].is_string()) {
        who.account = (*acc)["bss"].get<std::string>();
      }
      who.email = claims->value("email", std::string());
      if (who.account.empty()) return SendIAMError(res, 400, "HVNIM0407E", "Provided refresh token names no account");
    } else {
      return SendIAMError(res, 400, "HVNIM0103E", "Unsupported grant type: " + (grant.empty() ? "(none)" : grant));
    }
    // Both grants meet here, so a refresh also returns a complete new pair and not just an access
    // token.
    auto pair = s.Tokens().Issue(who, grant);
    SendJSON(res, 200,
             {{"access_token", pair.access},
              {"refresh_token", pair.refresh},
              {"token_type", "Bearer"},
              {"expires_in", pair.lifetime},
              {"expiration", pair.expiration},
              {"scope", "zolt openid"},
              {"ims_user_id", 1000001}});
  });
}

}  // namespace emu
