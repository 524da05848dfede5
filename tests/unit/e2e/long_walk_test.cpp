// Walks as a large account makes them: an offering search over hundreds of
// catalogs that outlasts its access token, and one over many catalogs of
// large pages, whose memory must not grow with the number of catalogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host_fixture.h"
#include "measured_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string CatalogID(int i) {
  char id[64];
  std::snprintf(id, sizeof id, "b3e7c0de-0000-4000-8000-%012d", i);
  return id;
}

std::string Label(int i) {
  char label[32];
  std::snprintf(label, sizeof label, "Walk %03d", i);
  return label;
}

// The emulator's seed as saved by a clean stop.
JSON Seed(const testsupport::TempDir& dir) {
  const std::string path = dir.path() + "/seed.json";
  emutest::Emulator emu({"--state", path});
  if (emu.Signal(SIGTERM) != 0) throw std::runtime_error("the emulator did not stop cleanly");
  std::ifstream in(path);
  return JSON::parse(in);
}

// A state of `count` catalogs "Walk 000"... of the signed-in account, each
// with the seeded Dev Catalog's offerings or none; answers the path.
std::string ManyCatalogs(const testsupport::TempDir& dir, const JSON& seed, int count, bool offerings) {
  JSON state = seed;
  JSON dev;
  for (const auto& c : seed["catalogs"]) {
    if (c["catalog"]["label"] == "Dev Catalog") dev = c;
  }
  if (dev.is_null()) throw std::runtime_error("no Dev Catalog in the seed");
  state["catalogs"] = JSON::array();
  for (int i = 0; i < count; ++i) {
    JSON c = dev;
    c["catalog"]["id"] = CatalogID(i);
    c["catalog"]["label"] = Label(i);
    if (!offerings) c["offerings"] = JSON::array();
    state["catalogs"].push_back(std::move(c));
  }
  const std::string path = dir.path() + "/state.json";
  std::ofstream(path) << state.dump();
  return path;
}

// With 2-second tokens (valid for up to 3 s, as expiries are whole seconds)
// and 60 ms to every answer, a walk over 500 catalogs (eight pages at a
// time) takes about 4 s: the token runs out during every walk, whenever it
// began.
TEST(LongWalk, ASearchThatOutlastsItsTokenSucceeds) {
  testsupport::TempDir dir;
  const std::string state = ManyCatalogs(dir, Seed(dir), 500, /*offerings=*/true);
  Host host({"--state", state, "--token-lifetime", "2", "--latency", "60"});
  const std::string before = host.ConfigFile()["IAMToken"];
  auto r = host.Catalog({"offering", "search", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  const auto labels = Labels(r.out);
  ASSERT_EQ(labels.size(), 500u);
  EXPECT_EQ(labels.front(), Label(0));
  EXPECT_EQ(labels.back(), Label(499));
  EXPECT_NE(host.ConfigFile()["IAMToken"], before) << "the token was never refreshed";
}

// Sixty catalogs whose offerings pages are 1 MB each, and a search that
// matches no offering: it holds the pages in flight and nothing else, so
// walking all sixty takes about the memory of walking ten.
TEST(LongWalk, MemoryOfASearchDoesNotGrowWithTheCatalogs) {
  testsupport::TempDir dir;
  const JSON seed = Seed(dir);
  const std::string state = ManyCatalogs(dir, seed, 60, /*offerings=*/false);
  // One page of about 1 MB made of the seed's offerings, answered for every
  // catalog from one file.
  JSON dev;
  for (const auto& c : seed["catalogs"]) {
    if (c["catalog"]["label"] == "Dev Catalog") dev = c;
  }
  JSON page = {{"offset", 0}, {"limit", 0}, {"resources", JSON::array()}};
  std::size_t size = 0;
  for (int i = 0; size < (std::size_t{1} << 20); ++i) {
    JSON o = dev["offerings"][static_cast<std::size_t>(i) % dev["offerings"].size()];
    o["id"] = "o-" + std::to_string(i);
    o["label"] = "Offering " + std::to_string(i);
    size += o.dump().size();
    page["resources"].push_back(std::move(o));
  }
  page["total_count"] = page["resources"].size();
  const fs::path root = fs::path(dir.path()) / "static";
  const fs::path first = root / "page.json";
  fs::create_directories(root);
  std::ofstream(first) << page.dump();
  for (int i = 0; i < 60; ++i) {
    const fs::path p = root / "api/v1-beta/catalogs" / CatalogID(i) / "offerings";
    fs::create_directories(p.parent_path());
    fs::create_hard_link(first, p);
  }
  Host host({"--state", state, "--static-root", root.string()});

  auto env = host.Env();
  // A sanitizer build keeps freed memory aside for a while; here it is
  // reused at once, as without the sanitizer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  auto walk = [&](const std::string& catalogs, const std::string& offering) {
    return RunMeasured(ZOLTCLOUD_BINARY,
                       {"catalog", "offering", "search", "--catalog", catalogs, "--offering", offering, "--output",
                        "json"},
                       env);
  };
  // Every page is there: one offering of each, by its ID.
  auto one = walk("Walk", "o-7");
  ASSERT_EQ(one.result.status, 0) << Describe(one.result);
  ASSERT_EQ(Labels(one.result.out).size(), 60u);

  auto peak = [&](const std::string& catalogs) {
    auto m = walk(catalogs, "no such offering");
    EXPECT_EQ(m.result.status, 0) << Describe(m.result);
    EXPECT_EQ(m.result.out, "[]");
    return m.peakKiB;
  };
  const long ten = peak("Walk 00");  // Walk 000 to Walk 009
  const long sixty = peak("Walk");
  std::cout << "[ measured ] peak over 10 catalogs " << ten << " KiB, over 60 " << sixty << " KiB\n";
  EXPECT_LT(sixty, ten + ten / 4) << "10 catalogs: " << ten << " KiB, 60: " << sixty << " KiB";
}

}  // namespace
}  // namespace e2e
