// The plug-in repository served from a folder (--plugin-repo): the listing of
// the published versions and the downloads of their executables.
#include "emulator_fixture.h"

namespace emutest {
namespace {

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TEST(EmulatorPluginRepo, ListsTheVersionFoldersInReleaseOrderAsTheFolderHoldsThem) {
  TempDir dir;
  const std::filesystem::path repo = dir.File("repo");
  WriteFile(repo / "0.10.0" / "orbisel", "ten");
  WriteFile(repo / "0.9.1" / "orbisel", "nine-one");
  // Left out: not a release number, no file, two files, a file at the top.
  WriteFile(repo / "latest" / "orbisel", "x");
  WriteFile(repo / "1.2" / "orbisel", "x");
  WriteFile(repo / "1.2.3.4" / "orbisel", "x");
  std::filesystem::create_directories(repo / "2.0.0");
  WriteFile(repo / "3.0.0" / "a", "x");
  WriteFile(repo / "3.0.0" / "b", "x");
  WriteFile(repo / "4.0.0", "x");

  Emulator emu({"--plugin-repo", repo.string()});
  auto client = emu.Client();
  Answer list = ToAnswer(client->Get("/hv/list/kantile"));
  ASSERT_EQ(list.status, 200) << list.raw;
  ASSERT_TRUE(list.body.is_array()) << list.raw;
  ASSERT_EQ(list.body.size(), 2u) << list.raw;
  EXPECT_EQ(list.body[0]["version"], "0.9.1");
  EXPECT_EQ(list.body[0]["size"], 8);
  EXPECT_EQ(list.body[0]["url"], "/hv/download/kantile/0.9.1");
  EXPECT_EQ(list.body[1]["version"], "0.10.0") << "ordered by release number, not as text";
  EXPECT_TRUE(list.body[1]["updated"].is_string());

  auto download = client->Get("/hv/download/kantile/0.10.0");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, "ten");
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/octet-stream");

  // A version published while the emulator runs is listed at once.
  WriteFile(repo / "0.11.0" / "orbisel", "eleven");
  list = ToAnswer(client->Get("/hv/list/kantile"));
  ASSERT_EQ(list.body.size(), 3u) << list.raw;
  EXPECT_EQ(list.body[2]["version"], "0.11.0");

  // Only listed versions are served; nothing outside their folders.
  for (const char* path : {"/hv/download/kantile/latest", "/hv/download/kantile/3.0.0",
                           "/hv/download/kantile/..%2f0.9.1%2forbisel", "/hv/download/kantile/0.9.1/orbisel"}) {
    auto r = client->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path << ": " << r->body;
  }
}

TEST(EmulatorPluginRepo, TheFolderMustExistAndExcludesTheFixedVersions) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--plugin-repo", dir.File("missing")},
        std::vector<std::string>{"--plugin-repo", dir.File(""), "--plugin-versions", "0.5.2"}}) {
    Emulator emu(args);
    EXPECT_EQ(emu.URL(), "") << "an emulator that refuses its options prints no address";
    EXPECT_EQ(emu.Signal(0, 5000).value_or(-1), 2) << emu.Stderr();
  }
  // Without a folder the listing answers the fixed versions and serves no download.
  Emulator emu({"--plugin-versions", "0.4.0,0.6.0"});
  auto client = emu.Client();
  Answer list = ToAnswer(client->Get("/hv/list/kantile"));
  ASSERT_EQ(list.body.size(), 2u) << list.raw;
  EXPECT_EQ(list.body[1]["version"], "0.6.0");
  EXPECT_FALSE(list.body[1].contains("url"));
  EXPECT_EQ(client->Get("/hv/download/kantile/0.6.0")->status, 404);
}

}  // namespace
}  // namespace emutest
