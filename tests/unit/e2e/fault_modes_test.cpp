// The plug-in against the emulator's fault modes (--fault PREFIX=MODE): every
// broken answer ends in a FAILED message and status 1 within the time-out,
// with bounded memory and the configuration files untouched; a redirect to
// another host is followed without the credentials.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <semaphore>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "sdk/common/sanitizer.h"
#include "measured_run.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A short time-out keeps the waiting cases short.
constexpr const char* kTimeout = "3";
// A failing exchange ends within the time-out plus the low-speed window;
// the rest is start-up and sign-in checks. Sanitizer builds start and parse
// several times slower.
constexpr auto kMaxDuration = sdk::kAddressSanitizer ? 60s : 15s;
// Memory above that of a healthy run: the answer limit is 256 MiB and a
// refused answer may fill it once; token answers are small and a large one
// is refused early.
constexpr long kExtraPeakKiB = 384L * 1024;
constexpr long kExtraTokenPeakKiB = 64L * 1024;

const char* const kTimeoutTexts[] = {"No response header from", "stalled for more than", "Less than 1 KB moved"};

struct FaultCase {
  std::string mode;
  std::vector<std::string> texts;  // the message holds one of these
  long extraPeakKiB = kExtraPeakKiB;
};

std::vector<std::string> Timeouts() { return {std::begin(kTimeoutTexts), std::end(kTimeoutTexts)}; }

struct Outcome {
  MeasuredRun run;
  std::string changedFiles;  // empty: every file as before
  int faulted = 0;
  std::string report;
};

JSON FaultReport(const emutest::Emulator& emu) {
  auto client = emu.Client();
  auto r = client->Get("/emulator/faults");
  if (!r || r->status != 200) return JSON();
  return JSON::parse(r->body, nullptr, false);
}

// Runs `fn` for every case in threads, a few at once (each case is an
// emulator and a plug-in run, mostly waiting); the results in case order.
template <class Fn>
std::vector<Outcome> RunAll(const std::vector<FaultCase>& cases, Fn fn) {
  std::counting_semaphore<> slots(5);
  std::vector<std::future<Outcome>> running;
  for (const auto& c : cases) {
    running.push_back(std::async(std::launch::async, [&slots, &fn, &c] {
      slots.acquire();
      struct Release {
        std::counting_semaphore<>& s;
        ~Release() { s.release(); }
      } release{slots};
      return fn(c);
    }));
  }
  std::vector<Outcome> out;
  for (auto& f : running) out.push_back(f.get());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::cout << "[ measured ] " << cases[i].mode << ": " << out[i].run.took.count() << " ms, peak "
              << out[i].run.peakKiB << " KiB\n";
  }
  return out;
}

std::string Shown(const MeasuredRun& m) {
  std::string text = Describe(m.result);
  if (text.size() > 4000) text = text.substr(0, 4000) + "...";
  return text + "\n--- took " + std::to_string(m.took.count()) + " ms, peak " + std::to_string(m.peakKiB) + " KiB";
}

// The peak memory of a successful `catalog list` in this build (sanitizer
// builds take much more), measured once.
long HealthyPeakKiB() {
  static const long peak = [] {
    Host host;
    auto env = host.Env();
    auto m = RunMeasured(ZOLTCLOUD_BINARY, {"catalog", "list", "--output", "json"}, env);
    if (m.result.status != 0 || m.peakKiB <= 0) throw std::runtime_error("the healthy run failed: " + Describe(m.result));
    return m.peakKiB;
  }();
  return peak;
}

void ExpectCleanFailure(const FaultCase& c, const Outcome& o) {
  const auto& r = o.run.result;
  SCOPED_TRACE("mode " + c.mode + "\n" + Shown(o.run));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FAILED"), std::string::npos);
  bool named = false;
  for (const auto& t : c.texts) named = named || (r.out + r.err).find(t) != std::string::npos;
  EXPECT_TRUE(named) << "none of the expected texts";
  EXPECT_LT(o.run.took, kMaxDuration);
  EXPECT_LT(o.run.peakKiB, HealthyPeakKiB() + c.extraPeakKiB) << "healthy run: " << HealthyPeakKiB() << " KiB";
  EXPECT_EQ(o.changedFiles, "") << "the configuration files changed";
  EXPECT_GE(o.faulted, 1) << "the fault was never served\n" << o.report;
}

// `catalog list` against an emulator whose catalog listing misbehaves.
Outcome ListAgainst(const FaultCase& c) {
  Host host({"--fault", "/api/v1-beta/catalogs=" + c.mode});
  const auto before = FilesBelow(host.ConfigHome());
  auto env = host.Env();
  env["HALVANE_KT_TIMEOUT"] = kTimeout;
  Outcome o;
  o.run = RunMeasured(ZOLTCLOUD_BINARY, {"catalog", "list", "--output", "json"}, env);
  o.changedFiles = ChangedFiles(before, FilesBelow(host.ConfigHome()));
  const JSON report = FaultReport(host.Emulator());
  o.faulted = report.value("faulted", 0);
  o.report = report.dump();
  return o;
}

TEST(FaultModes, BrokenAnswersFailCleanly) {
  const std::vector<FaultCase> cases = {
      {"badjson", {"invalid JSON"}},
      {"truncated", {"invalid JSON"}},
      // The page on one line, its line breaks as blanks.
      {"html500",
       {"Status code: 500; message: <!DOCTYPE html> <html><head><title>500 Internal Server Error</title></head> "
        "<body><h1>Internal Server Error</h1><p>The server met an unexpected condition.</p></body></html>\n\n"}},
      {"reset", {"/api/v1-beta/catalogs failed:"}},
  };
  const auto outcomes = RunAll(cases, ListAgainst);
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectCleanFailure(cases[i], outcomes[i]);
}

TEST(FaultModes, LargeAnswersStayWithinTheMemoryBound) {
  const std::vector<FaultCase> cases = {
      {"big", {"invalid JSON"}},
      {"gzipbomb", {"is larger than 268435456 bytes"}},
  };
  const auto outcomes = RunAll(cases, ListAgainst);
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectCleanFailure(cases[i], outcomes[i]);
}

TEST(FaultModes, WaitingServicesEndWithTheTimeout) {
  const std::vector<FaultCase> cases = {
      {"hang", Timeouts()},
      {"stall", Timeouts()},
      // Bytes keep coming, just too few of them.
      {"trickle", {"Less than 1 KB moved"}},
  };
  const auto outcomes = RunAll(cases, ListAgainst);
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectCleanFailure(cases[i], outcomes[i]);
}

// The token service misbehaves while the plug-in refreshes an expired token:
// the command fails and the stored tokens stay as they were.
Outcome RefreshAgainst(const FaultCase& c) {
  Host host;
  emutest::Emulator iam({"--fault", "/identity/token=" + c.mode}, /*https=*/true);
  testsupport::TempDir dir;
  const std::string bundle = dir.path() + "/bundle.pem";
  {
    std::ofstream out(bundle);
    out << std::ifstream(host.Emulator().CertPath()).rdbuf() << std::ifstream(iam.CertPath()).rdbuf();
  }
  // An access token that expired long ago ({"alg":"none"} . {"exp":1000}).
  JSON cfg = host.ConfigFile();
  cfg["IAMToken"] = "Bearer eyJhbGciOiJub25lIn0.eyJleHAiOjEwMDB9.c2ln";
  std::ofstream(host.ConfigHome() + "/config.json") << cfg.dump(2);

  const auto before = FilesBelow(host.ConfigHome());
  auto env = host.Env();
  env["HALVANE_KT_TIMEOUT"] = kTimeout;
  env["IAM_ENDPOINT"] = LocalhostURL(iam.URL());
  env["SSL_CERT_FILE"] = bundle;
  Outcome o;
  o.run = RunMeasured(ZOLTCLOUD_BINARY, {"catalog", "list", "--output", "json"}, env);
  o.changedFiles = ChangedFiles(before, FilesBelow(host.ConfigHome()));
  const JSON report = FaultReport(iam);
  o.faulted = report.value("faulted", 0);
  o.report = report.dump();
  if (c.mode == "redirect") {
    // Token requests never leave their origin: nothing reached the target.
    EXPECT_TRUE(report["redirected"].empty()) << report.dump(2);
  }
  return o;
}

// A failed refresh is reported as an expired login, whatever the cause.
const std::vector<std::string> kExpiredTexts = {"Login token is expired"};

TEST(FaultModes, WaitingTokenServiceEndsWithTheTimeout) {
  const std::vector<FaultCase> cases = {
      {"hang", kExpiredTexts, kExtraTokenPeakKiB},
      {"stall", kExpiredTexts, kExtraTokenPeakKiB},
      {"trickle", kExpiredTexts, kExtraTokenPeakKiB},
  };
  const auto outcomes = RunAll(cases, RefreshAgainst);
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectCleanFailure(cases[i], outcomes[i]);
}

TEST(FaultModes, BrokenTokenAnswersLeaveTheTokensAlone) {
  const std::vector<FaultCase> cases = {
      {"reset", kExpiredTexts, kExtraTokenPeakKiB},     {"badjson", kExpiredTexts, kExtraTokenPeakKiB},
      {"truncated", kExpiredTexts, kExtraTokenPeakKiB}, {"html500", kExpiredTexts, kExtraTokenPeakKiB},
      {"big", kExpiredTexts, kExtraTokenPeakKiB},       {"gzipbomb", kExpiredTexts, kExtraTokenPeakKiB},
      {"redirect", kExpiredTexts, kExtraTokenPeakKiB},
  };
  const auto outcomes = RunAll(cases, RefreshAgainst);
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectCleanFailure(cases[i], outcomes[i]);
}

// A catalog listing redirected to another origin: the plug-in follows it
// without the credential headers and shows what that host answers.
TEST(FaultModes, RedirectToAnotherHostDropsTheCredentials) {
  Host host({"--fault", "/api/v1-beta/catalogs=redirect"});
  const auto before = FilesBelow(host.ConfigHome());
  for (const std::string trace : {"", "true"}) {
    auto r = host.Catalog({"list", "--output", "json"}, {{"ZOLTCLOUD_TRACE", trace}});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(Labels(r.out), std::vector<std::string>{"Answer of the redirect target (no credentials arrived)"})
        << Describe(r);
  }
  EXPECT_EQ(ChangedFiles(before, FilesBelow(host.ConfigHome())), "");

  const JSON report = FaultReport(host.Emulator());
  const std::string target = report.value("redirect_target", "");
  EXPECT_TRUE(target.starts_with("https://")) << report.dump(2);
  EXPECT_EQ(target.find(host.Endpoint()), std::string::npos) << "another origin than " << host.Endpoint();
  ASSERT_EQ(report["redirected"].size(), 2u) << report.dump(2);
  for (const auto& arrival : report["redirected"]) {
    EXPECT_EQ(arrival["method"], "GET");
    EXPECT_EQ(arrival["path"], "/api/v1-beta/catalogs");
    EXPECT_TRUE(arrival["credentials"].empty()) << arrival.dump();
  }
}

}  // namespace
}  // namespace e2e
