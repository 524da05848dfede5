#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "sdk/trace/trace.h"

namespace {

namespace fs = std::filesystem;
using sdk::trace::Sanitize;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TempDir {
 public:
  TempDir() {
    std::string tpl = (fs::temp_directory_path() / "trace-test-XXXXXX").string();
    path_ = ::mkdtemp(tpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Sanitize, HidesCredentials) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"POST /token HTTP/1.1\r\nAuthorization: Bearer eyJhbGci.payload.sig\nAccept: application/json",
       "POST /token HTTP/1.1\r\nAuthorization: [PRIVATE DATA HIDDEN]\nAccept: application/json"},
      {"X-Auth-Refresh-Token: abc\nX-Other: keep", "X-Auth-Refresh-Token: [PRIVATE DATA HIDDEN]\nX-Other: keep"},
      {"  Authorization: not at line start", "  Authorization: not at line start"},
      {"grant_type=refresh_token&refresh_token=r3fr35h&response_type=cloud_iam",
       "grant_type=refresh_token&refresh_token=[PRIVATE DATA HIDDEN]&response_type=cloud_iam"},
      {"user=me&Password=hunter2", "user=me&Password=[PRIVATE DATA HIDDEN]"},
      {"apikey=k1&passcode=p2&x=1", "apikey=[PRIVATE DATA HIDDEN]&passcode=[PRIVATE DATA HIDDEN]&x=1"},
      {R"({"access_token":"eyJ.a.b","token_type":"Bearer","refresh_token": "r1","expires_in":3600})",
       R"({"access_token":"[PRIVATE DATA HIDDEN]","token_type":"Bearer","refresh_token":"[PRIVATE DATA HIDDEN]","expires_in":3600})"},
      {R"({"name":"x","ApiKey":"k"})", R"({"name":"x","ApiKey":"[PRIVATE DATA HIDDEN]"})"},
      {"nothing secret here", "nothing secret here"},
      // Credentials of a URL carried escaped in another URL's query: up to the
      // next escaped or plain ampersand, or the end.
      {"POST /import?zipurl=https%3A%2F%2Ff.example%2Fx.tgz%3Ftoken%3DS1%26apikey%3DS2&includeConfig=true",
       "POST /import?zipurl=https%3A%2F%2Ff.example%2Fx.tgz%3Ftoken%3D[PRIVATE DATA HIDDEN]%26apikey%3D"
       "[PRIVATE DATA HIDDEN]&includeConfig=true"},
      {"u=x%3Fa%3D1%26PassWord%3ds%253D3", "u=x%3Fa%3D1%26PassWord%3d[PRIVATE DATA HIDDEN]"},
      {"u=x%3FPASSCODE%3D%26refresh_token%3Dr%2F1%26keep%3D1",
       "u=x%3FPASSCODE%3D[PRIVATE DATA HIDDEN]%26refresh_token%3D[PRIVATE DATA HIDDEN]%26keep%3D1"},
      {"u=x%3Ftokens%3Dshown%26token_type%3Dshown%26to%3Dken", "u=x%3Ftokens%3Dshown%26token_type%3Dshown%26to%3Dken"},
      // Session and key headers of requests and answers.
      {"HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; Path=/\r\nSet-Cookie:id=2\r\nContent-Type: text/plain\r\n",
       "HTTP/1.1 200 OK\r\nSet-Cookie: [PRIVATE DATA HIDDEN]\nSet-Cookie: [PRIVATE DATA HIDDEN]\nContent-Type: "
       "text/plain\r\n"},
      {"Cookie: a=b\nX-Api-Key: k1\nProxy-Authorization: Basic dTpw\nX-Api-Keys-Used: 2",
       "Cookie: [PRIVATE DATA HIDDEN]\nX-Api-Key: [PRIVATE DATA HIDDEN]\nProxy-Authorization: [PRIVATE DATA HIDDEN]\n"
       "X-Api-Keys-Used: 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(TraceLogger, ChoosesTheDestinationBySetting) {
  for (const char* silent : {"", "false", "False", "FALSE"})
    EXPECT_FALSE(sdk::trace::NewLogger(silent)->Enabled()) << silent;

  testing::internal::CaptureStderr();
  auto std = sdk::trace::NewLogger("TRUE");
  std->Print("to stderr");
  std->Printf("formatted 42\n");
  std->Println("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\nformatted 42\n\n");

  TempDir dir;
  auto path = dir.path() / "Trace.LOG";  // the path is used with its own letter case
  auto file = sdk::trace::NewLogger(path.string());
  file->Print("to file");
  EXPECT_EQ(ReadFile(path), "to file\n");
}

TEST(TraceLogger, FileLoggersAppendAndCreatePrivateFiles) {
  TempDir dir;
  auto path = dir.path() / "trace.log";
  {
    auto first = sdk::trace::NewFileLogger(path.string());
    first->Printf("first run\n");
  }
  {
    auto second = sdk::trace::NewFileLogger(path.string());
    second->Println("second run");
  }
  EXPECT_EQ(ReadFile(path), "first run\nsecond run\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(TraceLogger, UnopenableFileFallsBackToStandardError) {
  TempDir dir;
  auto path = (dir.path() / "missing" / "trace.log").string();
  testing::internal::CaptureStderr();
  auto logger = sdk::trace::NewFileLogger(path);
  logger->Print("still traced");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "An error occurred when creating log file '" + path + "':\nopen " + path +
                ": No such file or directory\n\nstill traced\n");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
