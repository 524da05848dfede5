/*
 * Builds the tokens, trace records and endpoints that the API tests run on. A session holds
 * callbacks into its harness instead of copies of the token, so a test can change the token or
 * make the refresh fail between two requests. Endpoints made from one harness share its service,
 * tokens and list of pauses, and must not outlive it.
 */
#include "support.h"

namespace apitest {

// Unpadded output: the byte 0x4D gives 010011 (19, "T"), then the left-over 01 filled up to 010000
// (16, "Q"), so "TQ". Old bits shifted out of `acc` are already written.
std::string Base64URL(const std::string& raw) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : raw) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 0x3F]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3F]);
  return out;
}

std::string MakeToken(const nlohmann::json& payload, const std::string& type) {
  return type + " " + Base64URL(R"({"alg":"RS256","typ":"JWT"})") + "." + Base64URL(payload.dump()) + ".c2ln";
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// `dir_` is declared before `config_`, so the directory exists when the path is taken.
FakeContext::FakeContext() : config_(sdk::plugin::loadPluginConfigFromPath((dir_.path() / "config.json").string())) {
  token = MakeToken({{"exp", NowSeconds() + 3600}, {"iat", NowSeconds() - 60}});
}

sdk::Result<std::string> FakeContext::RefreshIAMToken() {
  ++refreshes;
  if (!refreshError.empty()) return sdk::Fail(refreshError);
  token = nextToken;
  return nextToken;
}

std::shared_ptr<TraceRecorder> TraceRecorder::Install() {
  auto r = std::make_shared<TraceRecorder>();
  sdk::trace::SetLogger(r);
  return r;
}

std::string TraceRecorder::All() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

int TraceRecorder::Count(std::string_view needle) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& l : lines_) {
    // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (std::size_t p = l.find(needle); p != std::string::npos; p = l.find(needle, p + 1)) ++n;
  }
  return n;
}

FakeTokens::FakeTokens() : token(MakeToken({{"exp", NowSeconds() + 3600}, {"iat", NowSeconds() - 60}})) {}

// `ep` is declared last because Session() needs the running service's URL.
Harness::Harness() : ep(Session()) {
  ep.Sleep = [this](std::chrono::milliseconds d) { pauses.push_back(d); };
}

kt::api::Session Harness::Session() {
  kt::api::Session s;
  s.KantileURL = service.URL();
  s.PandexURL = service.URL() + "/px";
  s.AccountID = "acc-guid";
  s.ResourceGroup = "rg-guid";
  s.RefreshToken = "refresh-1";
  s.CurrentToken = [this] {
    // The hook runs first, so this same read returns what it changed.
    if (tokens.onRead) tokens.onRead(tokens);
    return tokens.token;
  };
  s.RefreshTokens = [this]() -> sdk::Result<std::string> {
    // Counted before the error check, so failed refreshes count too and leave the stored token
    // unchanged.
    ++tokens.refreshes;
    if (!tokens.refreshError.empty()) return sdk::Fail(tokens.refreshError);
    tokens.token = tokens.nextToken;
    return tokens.nextToken;
  };
  return s;
}

kt::api::KantileEndpoint Harness::Endpoint(const std::vector<kt::api::EndpointOpt>& opts) {
  kt::api::KantileEndpoint e(Session(), opts);
  e.Sleep = ep.Sleep;
  return e;
}

}  // namespace apitest
