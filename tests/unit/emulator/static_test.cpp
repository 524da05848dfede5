// --static-root: a file below the folder answers a GET of its path as the
// service's own answer would go out (same body, same headers, gzip when the
// client offers it, chunked from a thousand records on), after the same
// token check; nothing outside the folder is ever served.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "emulator_fixture.h"

namespace emutest {
namespace {

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Page(int records) {
  std::string text = R"({"offset":0,"limit":0,"total_count":)" + std::to_string(records) + R"(,"resources":[)";
  for (int i = 0; i < records; ++i) text += std::string(i > 0 ? "," : "") + R"({"id":"o)" + std::to_string(i) + R"("})";
  return text + "]}";
}

class StaticRoot : public ::testing::Test {
 protected:
  StaticRoot() : emu_({"--static-root", root_.File("")}, /*https=*/true), session_(emu_) {}
  std::string File(const std::string& path) { return root_.File(path.substr(1)); }
  httplib::Result Get(const std::string& path, httplib::Headers headers) {
    auto client = emu_.Client();
    client->set_decompress(false);
    return client->Get(path, headers);
  }
  httplib::Headers Auth(const char* encoding = "gzip") {
    httplib::Headers h = session_.Auth();
    if (encoding != nullptr) h.emplace("Accept-Encoding", encoding);
    return h;
  }

  TempDir root_;
  Emulator emu_;
  Session session_;
};

TEST_F(StaticRoot, AFileAnswersLikeTheServiceItself) {
  const std::string path = "/api/v1-beta/catalogs/" + session_.CatalogID("Dev Catalog") + "/offerings";
  auto own = Get(path, Auth());
  ASSERT_TRUE(own);
  ASSERT_EQ(own->status, 200);
  // The service's answer, as a client reads it, becomes the file.
  auto plain = session_.Get(path);
  Write(File(path), plain.raw);
  auto fromFile = Get(path, Auth());
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->status, 200);
  EXPECT_EQ(fromFile->body, own->body);  // gzip, byte for byte
  for (const char* name : {"Content-Type", "Content-Encoding", "Content-Length", "Transfer-Encoding"}) {
    EXPECT_EQ(fromFile->get_header_value(name), own->get_header_value(name)) << name;
  }
  EXPECT_EQ(fromFile->get_header_value("Content-Encoding"), "gzip");
  // A client that offers no gzip gets the text itself.
  auto identity = Get(path, Auth(nullptr));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(identity->body, plain.raw);
}

TEST_F(StaticRoot, PagesOfAThousandRecordsGoOutInChunks) {
  const struct {
    int records;
    bool chunked;
  } cases[] = {{999, false}, {1000, true}};
  for (const auto& c : cases) {
    const std::string path = "/pages/p" + std::to_string(c.records);
    Write(File(path), Page(c.records));
    for (const char* encoding : {"gzip", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(path + (encoding != nullptr ? " gzip" : " identity"));
      auto r = Get(path, Auth(encoding));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->get_header_value("Transfer-Encoding") == "chunked", c.chunked);
      EXPECT_EQ(r->has_header("Content-Length"), !c.chunked);
    }
  }
}

TEST_F(StaticRoot, TheTokenIsCheckedAndNothingOutsideTheFolderIsServed) {
  Write(File("/files/answer"), R"({"secret":"inside"})");
  const std::string outside = root_.File("") + "/../kantile-static-outside";
  Write(outside, R"({"secret":"outside"})");
  std::filesystem::create_symlink(outside, File("/files/link"));

  auto ok = Get("/files/answer", Auth(nullptr));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"secret":"inside"})");
  for (const httplib::Headers& refused : {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer forged"}}}) {
    auto r = Get("/files/answer", refused);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->body.find("inside"), std::string::npos);
  }
  for (const char* path : {"/files/link", "/files/../files/answer", "/files//answer", "/files", "/"}) {
    auto r = Get(path, Auth(nullptr));
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
  }
  // Other methods go to the service's own routes.
  auto post = emu_.Client()->Post("/files/answer", Auth(nullptr), "{}", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404);
  std::filesystem::remove(outside);
}

}  // namespace
}  // namespace emutest
