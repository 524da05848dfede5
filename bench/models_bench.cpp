// Decoding and encoding speed of the catalog records.
//
//   bench_models generate FILE [COUNT]   writes an offerings page of COUNT
//                                        offerings (default 10000)
//   bench_models roundtrip FILE [INDENT] reads the page, decodes it into
//                                        records, writes it back as JSON on
//                                        standard output, indented by INDENT
//                                        blanks (default 2; -1: compact)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "plugin/models/models.h"

namespace {

using namespace kt::models;

Time At(int64_t unix, uint32_t nanos = 0) { return Time::FromUnix(unix, nanos); }

// Makes filler text of n words that depends only on i and n, so repeated runs get the same data.
// For i = 1, n = 3 the indexes are 7, 10 and 13: "operator network &". The step of 3 through 15
// words returns to its start after five, so longer texts repeat a group of five. i must not be
// negative, since it feeds an array index.
std::string Words(int i, int n) {
  static const char* kWords[] = {"deploy", "cluster", "secure", "managed", "database", "scalable", "helm",
                                 "operator", "backup", "monitor", "network", "storage", "<beta>", "&", "fast"};
  std::string s;
  for (int k = 0; k < n; ++k) {
    if (k) s += ' ';
    // The 15 must equal the number of entries in kWords.
    s += kWords[(i * 7 + k * 3) % 15];
  }
  return s;
}

// Fills one version of offering i. The fields set first feed later ones: the version number goes
// into the archive URL and a default value, and the ID into the locator.
Version MakeVersion(int i, int v, const std::string& catalogID) {
  Version ver;
  // Shaped like a UUID: i = 1, v = 2 gives 00000085-0002-4001-a022-000000001ef1. The remainder by
  // 4096 keeps that group at three hex digits.
  ver.ID = fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", i * 131 + v, v, i % 4096, v * 17, i * 7919 + v);
  ver.Version = fmt::format("{}.{}.{}", 1 + v, i % 10, i % 7);
  // Both products are unsigned and wrap instead of overflowing; each half is padded to 16 digits,
  // 32 in total.
  ver.Sha = fmt::format("{:016x}{:016x}", i * 2654435761u, v * 40503u + 1);
  // The two fractions, .123 here and .456789 below, differ in length, so times of different
  // precision are encoded and decoded.
  ver.Created = At(1600000000 + i * 60 + v, 123000000);
  ver.Updated = At(1610000000 + i * 60 + v, 456789000);
  ver.Tags = {"helm", "v" + std::to_string(v)};
  ver.RepoURL = fmt::format("https://repo.example.com/charts/offering-{}", i);
  ver.TgzURL = fmt::format("https://repo.example.com/charts/offering-{}-{}.tgz", i, ver.Version);
  for (int c = 0; c < 2; ++c) {
    Configuration cfg;
    cfg.Key = c == 0 ? "replicaCount" : "image.tag";
    cfg.Type = c == 0 ? "integer" : "string";
    // One default is a number and the other a string, so the generic JSON value is exercised with
    // both types.
    cfg.DefaultValue = c == 0 ? JSON(3) : JSON(ver.Version);
    cfg.Description = Words(i + c, 6);
    cfg.Required = c == 0;
    if (c == 0) cfg.Options = {JSON(1), JSON(3), JSON(5)};
    ver.Configuration.push_back(std::move(cfg));
  }
  ver.Metadata["operator"] = false;
  ver.Metadata["sizing"] = JSON::object({{"cpu", "500m"}, {"memory", "1Gi"}});
  ver.Validation.Completed = At(1610000500 + i);
  ver.Validation.Requested = At(1610000400 + i);
  ver.Validation.State = "valid";
  ver.Validation.LastOperation = "install";
  ver.Validation.Target["cluster_id"] = fmt::format("c{:06}", i % 1000);
  ver.Validation.Target["namespace"] = "default";
  ver.Install.Instructions = "helm install " + Words(i, 3);
  ver.Entitlement.ProviderName = "Example Corp";
  ver.Licenses.push_back(License{"apache-2.0", "Apache License 2.0", "text/plain",
                                 "https://www.apache.org/licenses/LICENSE-2.0", ""});
  // Only the first of an offering's versions is published.
  ver.State.Current = v == 0 ? "account-published" : "new";
  ver.State.CurrentEntered = At(1610000600 + i);
  ver.VersionLocator = catalogID + "." + ver.ID;
  ver.LongDescription = Words(i + v, 30);
  return ver;
}

// Builds offering i with one kind holding three versions, entirely from i, so equal counts
// describe equal pages.
Offering MakeOffering(int i) {
  // Integer division puts 100 consecutive offerings in one catalog: 0 to 99 share the first, and
  // 250 falls in the one ending in 2.
  const std::string catalogID = fmt::format("{:08x}-7a2b-4c1d-9e3f-{:012x}", 0x5eed, i / 100);
  Offering o;
  o.ID = fmt::format("{:08x}-1111-4222-8333-{:012x}", i, i * 31);
  o.CaldrixID = o.ID;
  // The cast makes the multiplication 64-bit and unsigned, so it wraps rather than overflows.
  o.Rev = fmt::format("{}-{:032x}", 1 + i % 9, static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ull);
  o.URL = fmt::format("https://cm.example.com/api/v1-beta/catalogs/{}/offerings/{}", catalogID, o.ID);
  o.CRN = fmt::format("crn:v1:bluemix:public:globalcatalog-collection:global::{}:offering:{}", catalogID, o.ID);
  o.Label = "Offering " + std::to_string(i) + " " + Words(i, 2);
  o.Name = "offering-" + std::to_string(i);
  o.OfferingIconURL = "https://cdn.example.com/icons/" + o.Name + ".svg";
  o.OfferingDocsURL = "https://docs.example.com/" + o.Name;
  o.Tags = {"database", "dev_ops", i % 2 ? "ai" : "storage"};
  o.Rating.OneStartCount = i % 3;
  o.Rating.FourStartCount = i % 11;
  o.Created = At(1590000000 + i * 30);
  o.Updated = At(1612000000 + i * 30, 500000000);
  o.ShortDescription = Words(i, 12);
  o.LongDescription = Words(i + 1, 60);
  o.Features = {FeatureBullet{std::nullopt, "Managed", std::nullopt, Words(i, 8)},
                FeatureBullet{std::nullopt, "Secure", std::nullopt, Words(i + 2, 8)}};
  Kind k;
  k.ID = fmt::format("{:08x}-kind", i);
  k.FormatKind = "helm";
  k.InstallKind = "iks";
  k.TargetKind = i % 2 ? "kbx" : "ocx";
  k.Created = o.Created;
  k.Updated = o.Updated;
  k.Metadata["repo"] = JSON::object({{"type", "public"}, {"url", "https://repo.example.com/charts"}});
  for (int v = 0; v < 3; ++v) k.Versions.push_back(MakeVersion(i, v, catalogID));
  o.Kinds.push_back(std::move(k));
  o.CatalogID = catalogID;
  o.CatalogName = "Team catalog " + std::to_string(i / 100);
  o.Metadata["source"] = "import";
  o.Hidden = i % 13 == 0;
  o.Provider = "Example Corp";
  return o;
}

// Holds all the records and then their whole text in memory before writing. Returns the exit
// status, 1 when the file cannot be written.
int Generate(const char* path, int count) {
  Offerings page;
  page.Limit = count;
  page.TotalCount = count;
  page.First = "/api/v1-beta/catalogs/x/offerings?offset=0";
  page.Resources.SetGiven();
  page.Resources.reserve(count);
  for (int i = 0; i < count; ++i) page.Resources.push_back(MakeOffering(i));
  const std::string text = ToJSONText(page);
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return 1;
  }
  std::cerr << "wrote " << text.size() << " bytes, " << count << " offerings\n";
  return 0;
}

// The whole file, or none when it cannot be read.
std::optional<std::string> ReadFile(const char* path) {
  // Opened at the end so that the position gives the size; reading needs the seek back to the
  // start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string text;
  in.seekg(0);
  bool ok = true;
  // Reads straight into the string's storage without zero-filling it first. The callback can only
  // return a length, so a failed read is passed out through ok. An empty file yields an empty
  // string, not none.
  text.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* p, std::size_t n) {
    ok = static_cast<bool>(in.read(p, static_cast<std::streamsize>(n)));
    return n;
  });
  if (!ok) return std::nullopt;
  return text;
}

int RoundTrip(const char* path, int indent) {
  Offerings page;
  {
    // The file text and the decoding result live only in this block, so they are released before
    // the output text is built.
    auto text = ReadFile(path);
    if (!text) {
      std::cerr << "cannot read " << path << "\n";
      return 1;
    }
    auto decoded = FromJSONText<Offerings>(*text);
    if (!decoded) {
      std::cerr << decoded.error().message << "\n";
      return 1;
    }
    page = std::move(*decoded);
  }
  const std::string out = ToJSONText(page, indent);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  // Flushing here lets a failed flush show in the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  // A COUNT that is not a number is read as 0 and gives a page without offerings.
  if (cmd == "generate" && argc >= 3) return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 10000);
  // Indented by two blanks unless told otherwise, as jq writes it.
  if (cmd == "roundtrip" && (argc == 3 || argc == 4)) return RoundTrip(argv[2], argc == 4 ? std::atoi(argv[3]) : 2);
  std::cerr << "usage: bench_models generate FILE [COUNT] | roundtrip FILE [INDENT]\n";
  // Status 2 marks wrong usage, apart from the 1 returned for failed work.
  return 2;
}
