// The request pipeline shared by both services.
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "plugin/api/endpoint.h"
#include "plugin/api/stream_decode.h"
#include "plugin/api/token_check.h"
#include "plugin/api/trace_render.h"
#include "plugin/errors/errors.h"
#include "plugin/i18n/i18n.h"
#include "sdk/terminal/color.h"
#include "sdk/trace/trace.h"

namespace kt::api {

namespace {

// Debug headers of the content delivery network in front of the services,
// asked for whenever tracing is on.
constexpr const char* kPragma =
    "akamai-x-cache-on, akamai-x-cache-remote-on, akamai-x-check-cacheable, akamai-x-get-cache-key, "
    "akamai-x-get-extracted-values, akamai-x-get-nonces, akamai-x-get-ssl-client-session-id, "
    "akamai-x-get-true-cache-key, akamai-x-serial-no, akamai-x-get-request-id, akamai-x-feo-trace";

bool OnlyWhitespace(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

sdk::Result<sdk::rest::Response> RawError(sdk::Error e) {
  if (sdk::trace::Logger().Enabled())
    sdk::trace::Tracef("Raw error contents from server: {}", sdk::trace::Sanitize(e.message));
  return std::unexpected(std::move(e));
}

// Decodes a successful answer into the target: one JSON value from the start
// of the body (anything after it is ignored), nesting depth limited, read
// straight into the record without a document of the whole body.
sdk::Status DecodeAnswer(const std::string& body, const ResultTarget& into) {
  if (OnlyWhitespace(body)) return std::unexpected(sdk::rest::ErrEmptyResponseBody());
  return into.Decode(body);
}

}  // namespace

std::shared_ptr<sdk::rest::HTTPClient> newTransport(std::chrono::nanoseconds timeout) {
  if (timeout.count() < 0) timeout = std::chrono::nanoseconds{0};
  return sdk::rest::NewTransport(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
}

Endpoint::Endpoint(kt::api::Session s, const std::vector<EndpointOpt>& opts) : Session(std::move(s)) {
  AccessToken = Session.CurrentToken();
  for (const auto& opt : opts) opt(*this);
}

std::string Endpoint::getBaseURL() const {
  return Session.KantileURL;
}

std::shared_ptr<sdk::rest::Client> Endpoint::client() {
  if (!restClient) restClient = std::make_shared<sdk::rest::Client>(newTransport(Session.Timeout));
  return restClient;
}

namespace {

sdk::rest::Request IdentityRequest(KantileEndpoint& ep, const std::string& url, const std::string& method,
                                   const Body& body, const Headers& headers) {
  sdk::rest::Request r(url);
  r.Method(method);
  for (const auto& [key, value] : headers) r.Set(key, value);
  // The token as stored now: one refreshed a moment ago is the one sent.
  r.Set("Authorization", ep.Session.CurrentToken());
  r.Set("X-Auth-Refresh-Token", ep.Session.RefreshToken);
  r.Set("X-Auth-Resource-Account", ep.Session.AccountID);
  r.Set("X-Auth-Resource-Group", ep.Session.ResourceGroup);
  r.Set("Accept", "application/json");
  if (ep.Session.Tracing) r.Set("Pragma", kPragma);
  if (body) r.Body(*body);
  return r;
}

}  // namespace

sdk::rest::Request KantileEndpoint::newRequest(const std::string& method, const std::string& path,
                                               const Body& body, const Headers& headers) {
  return IdentityRequest(*this, Session.KantileURL + path, method, body, headers);
}

sdk::rest::Request KantileEndpoint::newPXRequest(const std::string& method, const std::string& path,
                                                 const Body& body, const Headers& headers) {
  return IdentityRequest(*this, Session.PandexURL + path, method, body, headers);
}

sdk::Status KantileEndpoint::refreshTokensIfNeeded() {
  if (AccessToken.empty()) return std::unexpected(errors::ErrNotLoggedIn());
  return refreshIAMTokenIfNeeded();
}

sdk::Result<sdk::rest::Response> KantileEndpoint::makeRequest(const std::string& method, const std::string& path,
                                                              const Body& body, const ResultTarget& into) {
  return makeRequestWithHeaders(method, path, {}, body, into);
}

namespace {

// A catalog-management request after the token checks, its address traced.
sdk::Result<sdk::rest::Request> CheckedRequest(KantileEndpoint& ep, const std::string& method,
                                               const std::string& path, const Headers& headers, const Body& body) {
  // Two token checks, on purpose: the login test with its token check, then
  // the token check once more, as the catalog-management pipeline is defined
  // (the trace shows the validation twice; after a refresh the second finds
  // the new token valid). Not a slip to fold into one.
  if (auto st = ep.refreshTokensIfNeeded(); !st) return std::unexpected(st.error());
  if (auto st = ep.refreshIAMTokenIfNeeded(); !st) return std::unexpected(st.error());
  sdk::rest::Request req = ep.newRequest(method, path, body, headers);
  if (sdk::trace::Logger().Enabled())
    sdk::trace::Tracef("Request URL {} {}", method, sdk::trace::Sanitize(ep.getBaseURL() + path));
  return req;
}

}  // namespace

sdk::Result<sdk::rest::Response> KantileEndpoint::makeRequestWithHeaders(const std::string& method,
                                                                         const std::string& path,
                                                                         const Headers& headers, const Body& body,
                                                                         const ResultTarget& into) {
  auto req = CheckedRequest(*this, method, path, headers, body);
  if (!req) return std::unexpected(req.error());
  return doRequest(*req, into);
}

sdk::Result<sdk::rest::Response> KantileEndpoint::makePXRequest(const std::string& method, const std::string& path,
                                                                const Body& body, const ResultTarget& into) {
  if (auto st = refreshTokensIfNeeded(); !st) return std::unexpected(st.error());
  sdk::rest::Request req = newPXRequest(method, path, body, {});
  if (sdk::trace::Logger().Enabled())
    sdk::trace::Tracef("Request URL {} {}", method, sdk::trace::Sanitize(Session.PandexURL + path));
  return doRequest(req, into);
}

namespace {

using std::chrono::steady_clock;
using std::chrono::system_clock;

// A request on its way out: the wire form and when it started.
struct Outgoing {
  sdk::rest::HTTPRequest wire;
  steady_clock::time_point start;
};

// Builds the request, traces it and makes its wire form with the client's
// defaults.
sdk::Result<Outgoing> Prepare(KantileEndpoint& ep, sdk::rest::Client& rest, const sdk::rest::Request& request) {
  auto& tracer = sdk::trace::Logger();
  const auto startWall = system_clock::now();
  const auto start = steady_clock::now();

  auto built = request.Build();
  if (!built) {
    sdk::trace::Tracef("An error occurred while building request:\n{}\n", built.error().message);
    return std::unexpected(built.error());
  }
  if (!ep.Context) ep.Context = CancelContext::Background();
  if (tracer.Enabled()) {
    sdk::trace::Tracef("\n{} [{}]\n{}\n", sdk::terminal::HeaderColor("REQUEST:"), LocalRFC3339(startWall),
                       sdk::trace::Sanitize(sdk::rest::DumpRequest(*built)));
  }

  // The client adds its defaults while building the request once more.
  auto wire = rest.MakeRequest(request);
  if (!wire) return std::unexpected(RawError(wire.error()).error());
  if (auto err = ep.Context->Err()) return std::unexpected(RawError(*err).error());
  return Outgoing{std::move(*wire), start};
}

// The transport a REST client sends through.
std::shared_ptr<sdk::rest::HTTPClient> Transport(const sdk::rest::Client& rest) {
  return rest.HTTP ? rest.HTTP : sdk::rest::DefaultHTTPClient();
}

// A deadline of the cancellation context bounds the whole exchange: what is
// left of it is the request's own time limit.
void LimitToDeadline(const KantileEndpoint& ep, sdk::rest::HTTPRequest& wire) {
  if (auto deadline = ep.Context->Deadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - steady_clock::now());
    wire.Timeout = std::max(left, std::chrono::milliseconds{1});
  }
}

// Checks the answer, decodes it into the target and traces it.
// `stream`: the reader that took the answer's body while it arrived, if any.
sdk::Result<sdk::rest::Response> ReadAnswer(KantileEndpoint& ep, sdk::Result<sdk::rest::Response> resp,
                                            const ResultTarget& into, steady_clock::time_point start,
                                            StreamDecode* stream = nullptr) {
  auto& tracer = sdk::trace::Logger();
  if (!resp) return RawError(resp.error());

  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    // A JSON error document is not shown; any other body is the message.
    if (!resp->Body.empty() && nlohmann::json::accept(resp->Body)) {
      if (tracer.Enabled()) {
        sdk::trace::Tracef("Raw error contents from server: {}", sdk::trace::Sanitize(RenderResponse(*resp)));
        // The service's own words on why it refused, which the user does not see.
        sdk::trace::Tracef("\nBody of the error response: {}\n", sdk::trace::Sanitize(sdk::rest::ShownBody(resp->Body)));
      }
      return sdk::Fail(kt::i18n::T("Error response from server. Status code: {{.StatusCode}}",
                                   {{"StatusCode", std::to_string(resp->StatusCode)}}),
                       "api.ServerError", resp->StatusCode);
    }
    return RawError(sdk::rest::MakeErrorResponse(resp->StatusCode, std::move(resp->Body)));
  }
  if (into.Present() && resp->BodyTaken && stream != nullptr) {
    if (auto st = stream->Result(); !st) return RawError(st.error());
  } else if (into.Present()) {
    if (auto st = DecodeAnswer(resp->Body, into); !st) return RawError(st.error());
    // The records hold the answer now: a large text is not kept beside them
    // while the command formats its output.
    constexpr std::size_t kKeptBody = std::size_t{1} << 20;
    if (resp->Body.size() > kKeptBody) std::string().swap(resp->Body);
  }

  const auto end = steady_clock::now();
  const auto endWall = system_clock::now();
  if (auto err = ep.Context->Err()) return std::unexpected(*err);

  if (tracer.Enabled()) {
    const std::string body = resp->Get("Content-Type") == "application/zip" ? "[Binary data]" : into.Render();
    // An answer of a batch was complete before the batch was; its own time
    // is what the trace shows.
    const auto done = resp->Received != steady_clock::time_point{} && resp->Received >= start ? resp->Received : end;
    const double ms = std::chrono::duration<double, std::milli>(done - start).count();
    sdk::trace::Tracef("\n{} [{}] {} {:.0f}ms\n{}\n{}\n{}\n\n", sdk::terminal::HeaderColor("RESPONSE:"),
                       LocalRFC3339(endWall), sdk::terminal::HeaderColor("Elapsed:"), ms,
                       sdk::trace::Sanitize(sdk::rest::DumpResponse(*resp)), sdk::terminal::HeaderColor("Body:"),
                       sdk::trace::Sanitize(body));
  }
  return resp;
}

// The trace lines of one request of a batch, held while the batch is made
// and sent, then written in one go.
class HeldTrace final : public sdk::trace::Printer {
 public:
  explicit HeldTrace(bool enabled) : enabled_(enabled) {}
  void Print(std::string_view text) override { Hold(Kind::kPrint, text); }
  void Printf(std::string_view text) override { Hold(Kind::kPrintf, text); }
  void Println(std::string_view text) override { Hold(Kind::kPrintln, text); }
  bool Enabled() const override { return enabled_; }

  void WriteTo(sdk::trace::Printer& out) const {
    for (const auto& [kind, text] : lines_) {
      switch (kind) {
        case Kind::kPrint:
          out.Print(text);
          break;
        case Kind::kPrintf:
          out.Printf(text);
          break;
        case Kind::kPrintln:
          out.Println(text);
          break;
      }
    }
  }

 private:
  enum class Kind { kPrint, kPrintf, kPrintln };
  void Hold(Kind kind, std::string_view text) {
    if (enabled_) lines_.emplace_back(kind, std::string(text));
  }
  bool enabled_;
  std::vector<std::pair<Kind, std::string>> lines_;
};

// While alive, the trace goes to `held` instead of the trace logger.
class RedirectTrace {
 public:
  explicit RedirectTrace(std::shared_ptr<sdk::trace::Printer> held) : previous_(sdk::trace::CurrentLogger()) {
    sdk::trace::SetLogger(std::move(held));
  }
  ~RedirectTrace() { sdk::trace::SetLogger(previous_); }
  RedirectTrace(const RedirectTrace&) = delete;
  RedirectTrace& operator=(const RedirectTrace&) = delete;

 private:
  std::shared_ptr<sdk::trace::Printer> previous_;
};

}  // namespace

namespace {

// A 401 answer to a request whose token ran out on its way (or was about
// to: the service's clock may run ahead of ours) is sent once more after a
// refresh; any other 401 is reported as it is.
constexpr int64_t kExpiryOnTheWay = 30;

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
}

std::string SentToken(const sdk::rest::Request& request) {
  auto it = request.GetHeader().find("Authorization");
  return it == request.GetHeader().end() || it->second.empty() ? std::string() : it->second.front();
}

bool RefusedOnTheWay(const sdk::Result<sdk::rest::Response>& resp, const std::string& token, int64_t sentAt) {
  return resp && resp->StatusCode == 401 && tokenExpiresWithin(token, sentAt, kExpiryOnTheWay);
}

// Before a request refused for a token that ran out on its way goes out once
// more: a refresh, unless the token was replaced since the request was sent
// (after the refusal of another request of a batch), in which case the usual
// check decides.
sdk::Status RenewAfterRefusal(Endpoint& ep, const std::string& sentToken) {
  sdk::trace::Tracef("The IAM token expired before the request arrived; the request is sent once more");
  if (ep.Session.CurrentToken() != sentToken) return ep.refreshIAMTokenIfNeeded();
  return ep.refreshIAMToken();
}

// Sends a built request once with the traces around it. `refused`, when
// given, says whether the answer was a refusal of a token that ran out on
// its way.
sdk::Result<sdk::rest::Response> SendOnce(KantileEndpoint& ep, const sdk::rest::Request& request,
                                          const ResultTarget& into, bool* refused) {
  std::shared_ptr<sdk::rest::Client> rest = ep.client();
  auto out = Prepare(ep, *rest, request);
  if (!out) return std::unexpected(out.error());
  // Without a trace (which shows the answer as it came), a record is decoded
  // while its answer arrives.
  std::shared_ptr<StreamDecode> stream;
  if (into.Present() && into.Streamer() && !sdk::trace::Logger().Enabled()) {
    stream = std::make_shared<StreamDecode>(into.Streamer());
    out->wire.Reader = stream;
  }
  LimitToDeadline(ep, out->wire);
  const int64_t sentAt = NowSeconds();
  auto resp = Transport(*rest)->Send(out->wire);
  // A single answer's time runs until it is decoded.
  if (resp) resp->Received = {};
  if (refused != nullptr) *refused = RefusedOnTheWay(resp, SentToken(request), sentAt);
  return ReadAnswer(ep, std::move(resp), into, out->start, stream.get());
}

}  // namespace

sdk::Result<sdk::rest::Response> KantileEndpoint::doRequest(const sdk::rest::Request& request,
                                                            const ResultTarget& into) {
  const std::string token = SentToken(request);
  bool refused = false;
  auto resp = SendOnce(*this, request, into, &refused);
  if (!refused) return resp;
  if (auto st = RenewAfterRefusal(*this, token); !st) return std::unexpected(st.error());
  sdk::rest::Request again = request;
  again.Set("Authorization", Session.CurrentToken());
  return SendOnce(*this, again, into, nullptr);
}

void KantileEndpoint::makeRequests(const std::vector<BatchRequest>& batch, const BatchDone& done) {
  if (BatchConcurrency <= 1 || batch.size() <= 1) {
    const Body none;
    for (std::size_t i = 0; i < batch.size(); ++i) done(i, makeRequest("GET", batch[i].path, none, batch[i].into));
    return;
  }

  // Each request is checked and made when a place is free for it, with its
  // trace lines held for the request they belong to; the held lines go out
  // in request order as soon as every earlier request has its outcome.
  struct Step {
    std::shared_ptr<HeldTrace> trace;
    steady_clock::time_point start;
    std::string token;   // the Authorization it was last sent with
    int64_t sentAt = 0;  // when, in seconds
    int sends = 0;
    bool finished = false;
  };
  std::vector<Step> steps(batch.size());
  const bool tracing = sdk::trace::Logger().Enabled();
  for (auto& step : steps) step.trace = std::make_shared<HeldTrace>(tracing);
  std::size_t written = 0;  // requests whose trace lines are out
  auto finish = [&](std::size_t i, sdk::Result<sdk::rest::Response>&& outcome) {
    steps[i].finished = true;
    done(i, std::move(outcome));
    for (; written < steps.size() && steps[written].finished; ++written) {
      steps[written].trace->WriteTo(sdk::trace::Logger());
      steps[written].trace.reset();
    }
  };

  // The endpoint's client, made with the first request; the batch goes out
  // through it.
  std::shared_ptr<sdk::rest::Client> rest;
  auto make = [&](std::size_t i) -> std::optional<sdk::rest::HTTPRequest> {
    Step& step = steps[i];
    std::optional<sdk::rest::HTTPRequest> wire;
    std::optional<sdk::Error> failed;
    {
      RedirectTrace redirect(step.trace);
      auto ready = [&]() -> sdk::Result<Outgoing> {
        if (step.sends > 0) {
          if (auto st = RenewAfterRefusal(*this, step.token); !st) return std::unexpected(st.error());
        }
        auto req = CheckedRequest(*this, "GET", batch[i].path, {}, {});
        if (!req) return std::unexpected(req.error());
        rest = client();
        step.token = SentToken(*req);
        return Prepare(*this, *rest, *req);
      }();
      if (ready) {
        LimitToDeadline(*this, ready->wire);
        step.start = ready->start;
        step.sentAt = NowSeconds();
        ++step.sends;
        wire = std::move(ready->wire);
      } else {
        failed = std::move(ready.error());
      }
    }
    if (failed) finish(i, sdk::Result<sdk::rest::Response>(std::unexpect, std::move(*failed)));
    return wire;
  };
  auto answered = [&](std::size_t i, sdk::Result<sdk::rest::Response> resp) {
    Step& step = steps[i];
    const bool again = step.sends == 1 && RefusedOnTheWay(resp, step.token, step.sentAt);
    sdk::Result<sdk::rest::Response> judged;
    {
      RedirectTrace redirect(step.trace);
      judged = ReadAnswer(*this, std::move(resp), batch[i].into, step.start);
    }
    if (again) return true;
    finish(i, std::move(judged));
    return false;
  };

  // The first request that can be made decides the transport.
  std::size_t first = 0;
  std::optional<sdk::rest::HTTPRequest> firstWire;
  for (; first < batch.size() && !firstWire; ++first) firstWire = make(first);
  if (!firstWire) return;
  --first;
  sdk::rest::HTTPClient::Batch calls;
  calls.count = batch.size();
  calls.make = [&](std::size_t i) -> std::optional<sdk::rest::HTTPRequest> {
    if (i < first) return std::nullopt;  // made and finished already
    if (i == first && firstWire) {
      auto wire = std::move(firstWire);
      firstWire.reset();
      return wire;
    }
    return make(i);
  };
  calls.done = answered;
  Transport(*rest)->SendEach(calls, BatchConcurrency);
}

}  // namespace kt::api
