// Secrets audit: every command of the namespace, as the plug-in's metadata
// lists it, runs with tracing to a file and to standard error, each run
// starting with an expired access token (so it refreshes first). Neither the
// trace nor any output may hold an access or refresh token, the API key or
// the token client's Basic credential.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "deploy_settings.h"
#include "host_fixture.h"

namespace e2e {
namespace {

// {"alg":"none"} . {"exp":1000}: expired long ago, so every run refreshes.
const std::string kExpired = "Bearer eyJhbGciOiJub25lIn0.eyJleHAiOjEwMDB9.c2ln";

// The archive address's own credentials: the user's data, which JSON output
// shows as stored, but never traced.
constexpr const char* kZipFile = "nginx-ingress-1.9.0.tgz";
constexpr const char* kZipToken = "ZipTokenS3cret";
constexpr const char* kZipKey = "ZipKeyS3cret";

struct Command {
  std::vector<std::string> words;  // below "catalog"
  std::vector<std::string> valueFlags;
  std::string usage;
};

// The commands of the namespace from the plug-in's own metadata.
std::vector<Command> CommandsFromMetadata() {
  auto r = testsupport::RunProcess(ORBISEL_BINARY, {"SendMetadata"}, {});
  JSON meta = JSON::parse(r.out, nullptr, false);
  std::vector<Command> out;
  if (!meta.is_object() || !meta["Commands"].is_array()) return out;
  for (const auto& c : meta["Commands"]) {
    Command cmd;
    std::istringstream words(c.value("Namespace", "") + " " + c.value("Name", ""));
    for (std::string w; words >> w;) cmd.words.push_back(w);
    if (cmd.words.empty() || cmd.words.front() != "catalog") continue;
    cmd.words.erase(cmd.words.begin());
    cmd.usage = c.value("Usage", "");
    for (const auto& f : c["Flags"]) {
      if (!f.value("HasValue", false)) continue;
      std::string name = f.value("Name", "");
      cmd.valueFlags.push_back(name.substr(0, name.find(',')));
    }
    out.push_back(std::move(cmd));
  }
  // What deletes runs last, the catalog itself at the very end, so that the
  // other commands still find what they name.
  std::stable_partition(out.begin(), out.end(), [](const Command& c) {
    return std::none_of(c.words.begin(), c.words.end(), [](const std::string& w) { return w.starts_with("delete"); });
  });
  auto firstDelete = std::find_if(out.begin(), out.end(), [](const Command& c) {
    return std::any_of(c.words.begin(), c.words.end(), [](const std::string& w) { return w.starts_with("delete"); });
  });
  std::reverse(firstDelete, out.end());
  return out;
}

std::string Base64(const std::string& s) { return emutest::Base64(s); }

// Texts that must never be shown: the tokens in the configuration now,
// their signatures, the API key and the Basic credential.
void CollectSecrets(const JSON& cfg, std::set<std::string>& secrets) {
  for (auto it = cfg.begin(); it != cfg.end(); ++it) {
    if (!it.value().is_string() || it.key().find("Token") == std::string::npos) continue;
    std::string token = it.value().get<std::string>();
    if (token.starts_with("Bearer ") || token.starts_with("bearer ")) token = token.substr(7);
    if (token.size() < 16 || "Bearer " + token == kExpired) continue;
    secrets.insert(token);
    const auto dot = token.rfind('.');
    if (dot != std::string::npos && token.size() - dot > 16) secrets.insert(token.substr(dot + 1));
  }
}

// Runs the commands of one part of the list (of `parts`) with ZOLTCLOUD_TRACE
// set to a file (or to "true": standard error); every few commands start with
// an expired access token.
void AuditCommands(bool toFile, std::size_t part, std::size_t parts) {
  Host host;
  testsupport::TempDir dir;
  const std::string traceFile = dir.path() + "/trace.log";
  const std::string trace = toFile ? traceFile : "true";
  const std::string values = dir.path() + "/values.json";
  std::ofstream(values) << R"({"replicas": 1})";

  emutest::Session session(host.Emulator());
  const std::string locator = session.Locator("Dev Catalog", "nginx-ingress", "1.3.0");

  // The value of every flag that takes one ("" leaves the flag out). A flag
  // missing here fails the test, so a new flag is never skipped unseen.
  const std::map<std::string, std::string> flagValues = {
      {"name", "Audit Catalog"},
      {"description", "made by the audit"},
      {"catalog", "Dev Catalog"},
      {"offering", "nginx-ingress"},
      {"version-locator", locator},
      // An archive address with credentials of its own, which the request
      // carries escaped in its query.
      {"zipurl", "https://example.com/" + std::string(kZipFile) + "?token=" + kZipToken + "&apikey=" + kZipKey},
      {"target-version", "1.9.0"},
      {"cluster", "audit-cluster"},
      {"namespace", "default"},
      {"override-values", values},
      {"workspace-name", "audit-workspace"},
      {"workspace-tags", "audit"},
      {"version", "1.1"},
      {"category", "network"},
      {"include-all", "true"},
      {"output", ""},
      {"provider", ""},
      {"pricing-plan", ""},
      {"compliance", ""},
      {"release", ""},
      {"offering-format", ""},
      {"deployment-target", ""},
      {"type", ""},
      {"include-list", ""},
      {"exclude-list", ""},
      {"region", ""},
      {"kind", ""},
      {"fields", ""},
      {"price", ""},
      {"tag", ""},
      {"sort-by", ""},
      {"col", ""},
  };
  // Positional arguments named in usage lines.
  const std::map<std::string, std::string> positional = {{"<QUERY>", "storage"}};

  const auto all = CommandsFromMetadata();
  ASSERT_GE(all.size(), 30u);
  const std::vector<Command> commands(all.begin() + static_cast<std::ptrdiff_t>(all.size() * part / parts),
                                      all.begin() + static_cast<std::ptrdiff_t>(all.size() * (part + 1) / parts));

  std::set<std::string> secrets = {emutest::kAPIKey, Base64(std::string("hv:") + deploy::kIAMClientSecret)};
  CollectSecrets(host.ConfigFile(), secrets);
  std::string shown;  // every output of every run
  std::string errors;  // every standard error of every run

  // The sign-in itself, traced.
  auto login = host.Zolt({"login", "-a", host.Endpoint(), "--apikey", emutest::kAPIKey}, {{"ZOLTCLOUD_TRACE", "true"}});
  ASSERT_EQ(login.status, 0) << Describe(login);
  shown += login.out + login.err;
  auto target = host.Zolt({"target", "-g", kGroup}, {{"ZOLTCLOUD_TRACE", "true"}});
  ASSERT_EQ(target.status, 0) << Describe(target);
  shown += target.out + target.err;
  CollectSecrets(host.ConfigFile(), secrets);

  constexpr std::size_t kRefreshEvery = 6;
  std::size_t refreshes = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& cmd = commands[i];
    std::vector<std::string> args = cmd.words;
    std::string name;
    for (const auto& w : cmd.words) name += (name.empty() ? "" : " ") + w;
    for (const auto& [placeholder, value] : positional) {
      if (cmd.usage.find(placeholder) != std::string::npos) args.push_back(value);
    }
    for (const auto& flag : cmd.valueFlags) {
      auto v = flagValues.find(flag);
      ASSERT_NE(v, flagValues.end()) << "no audit value for --" << flag << " of " << name;
      if (!v->second.empty()) args.insert(args.end(), {"--" + flag, v->second});
    }
    // Records as JSON in one of the two runs, as tables in the other.
    if (!toFile && std::find(cmd.valueFlags.begin(), cmd.valueFlags.end(), "output") != cmd.valueFlags.end()) {
      args.insert(args.end(), {"--output", "json"});
    }

    const bool refresh = i % kRefreshEvery == 0;
    if (refresh) {
      JSON cfg = host.ConfigFile();
      cfg["IAMToken"] = kExpired;
      std::ofstream(host.ConfigHome() + "/config.json") << cfg.dump(2);
      ++refreshes;
    }
    const auto traceBefore = std::filesystem::exists(traceFile) ? std::filesystem::file_size(traceFile) : 0;

    auto r = host.Catalog(args, {{"ZOLTCLOUD_TRACE", trace}});
    SCOPED_TRACE(name + "\n" + Describe(r));
    EXPECT_LT(r.status, 2) << "not a run of the command";
    shown += r.out + r.err;
    errors += r.err;
    const JSON after = host.ConfigFile();
    CollectSecrets(after, secrets);
    std::string traced = r.err;
    if (toFile) {
      std::ifstream in(traceFile);
      in.seekg(static_cast<std::streamoff>(traceBefore));
      traced.assign((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(r.err.find("REQUEST:"), std::string::npos) << "traced on standard error as well";
    }
    // The command sent its requests, and refreshed the token first when it
    // had expired.
    EXPECT_NE(traced.find("REQUEST:"), std::string::npos) << "no request traced";
    if (refresh) {
      EXPECT_NE(after.value("IAMToken", ""), kExpired) << "no token refresh";
      EXPECT_NE(traced.find("Updated IAM token successfully"), std::string::npos) << "no refresh traced";
    }
  }

  std::string traced;
  if (toFile) {
    std::ifstream in(traceFile);
    traced.assign((std::istreambuf_iterator<char>(in)), {});
  }
  EXPECT_NE((traced + shown).find("[PRIVATE DATA HIDDEN]"), std::string::npos);
  // Each refresh brought a new access token (and its signature).
  EXPECT_GE(secrets.size(), 2 * refreshes);
  for (const auto& secret : secrets) {
    EXPECT_EQ(traced.find(secret), std::string::npos) << "in the trace file: " << secret;
    EXPECT_EQ(shown.find(secret), std::string::npos) << "in an output: " << secret;
  }
  for (const char* secret : {kZipToken, kZipKey}) {
    EXPECT_EQ(traced.find(secret), std::string::npos) << "in the trace file: " << secret;
    EXPECT_EQ(errors.find(secret), std::string::npos) << "on standard error: " << secret;
  }
}

// In two halves per trace destination, to keep each test short; the second
// half holds the deleting commands.
TEST(SecretsAudit, TraceToAFileFirstHalf) { AuditCommands(true, 0, 2); }
TEST(SecretsAudit, TraceToAFileSecondHalf) { AuditCommands(true, 1, 2); }
TEST(SecretsAudit, TraceOnStandardErrorFirstHalf) { AuditCommands(false, 0, 2); }
TEST(SecretsAudit, TraceOnStandardErrorSecondHalf) { AuditCommands(false, 1, 2); }

}  // namespace
}  // namespace e2e
