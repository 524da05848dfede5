// Where the transport finds its trust anchors, and what it offers to decode.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "sdk/rest/client.h"
#include "sdk/rest/trust_store.h"
#include "gzip_text.h"
#include "https_fixture.h"
#include "test_server.h"

namespace {

using namespace std::chrono_literals;
using sdk::rest::Client;
using sdk::rest::Request;
using sdk::rest::internal::ChooseTrustStore;
using sdk::rest::internal::HasHashedCertificates;
using testsupport::RawCaptureServer;
using testsupport::ScopedEnv;
using testsupport::TestServer;

// These two answer in place of a look at the disk, so the paths in the cases need not exist.
bool Usable(const std::string&) { return true; }
bool Unusable(const std::string&) { return false; }

// A file that is named is used, and a directory is added to it. A directory alone goes together
// with the bundle. With neither, the system directory replaces the bundle if the check accepts it,
// and otherwise the built-in defaults apply. An empty string counts as not set, for the file as
// for the directory.
TEST(TrustStore, OnlyTheLocationsThatApplyAreUsed) {
  const std::string bundle = "/sys/bundle.crt";
  const std::string sysDir = "/sys/certs";
  struct Case {
    const char* name;
    const char* file;
    const char* dir;
    bool (*usable)(const std::string&);
    bool builtIn;
    std::string wantFile, wantDir;
  };
  const Case cases[] = {
      {"file alone", "/my/ca.pem", nullptr, Usable, false, "/my/ca.pem", ""},
      {"file and dir", "/my/ca.pem", "/my/dir", Usable, false, "/my/ca.pem", "/my/dir"},
      {"empty file is unset", "", "/my/dir", Usable, false, bundle, "/my/dir"},
      {"dir alone keeps the bundle", nullptr, "/my/dir", Usable, false, bundle, "/my/dir"},
      {"system dir instead of the bundle", nullptr, nullptr, Usable, false, "", sysDir},
      {"system dir without hash links", nullptr, "", Unusable, true, "", ""},
  };
  for (const auto& c : cases) {
    auto t = ChooseTrustStore(c.file, c.dir, bundle, sysDir, c.usable);
    EXPECT_EQ(t.builtIn, c.builtIn) << c.name;
    // With the built-in defaults chosen, the file and directory are not compared.
    if (t.builtIn) continue;
    EXPECT_EQ(t.file, c.wantFile) << c.name;
    EXPECT_EQ(t.dir, c.wantDir) << c.name;
  }
  // A library without a built-in directory keeps its own defaults.
  EXPECT_TRUE(ChooseTrustStore(nullptr, nullptr, bundle, "", Usable).builtIn);
}

// A hashed name is eight hex digits, a dot and a number. In the plain directory "abcdef01.pem"
// fails on its ending and "abcdefg1.0" on the letter g. "0a1B2c3D.1" passes with mixed case and a
// number other than 0, even beside an unrelated file. A missing directory gives false, not an
// error.
TEST(TrustStore, HashedDirectoryIsRecognised) {
  testsupport::TempDir dir;
  const auto hashed = dir.path() / "hashed";
  const auto plain = dir.path() / "plain";
  std::filesystem::create_directory(hashed);
  std::filesystem::create_directory(plain);
  std::ofstream(plain / "cert.pem") << "x";
  std::ofstream(plain / "abcdef01.pem") << "x";
  std::ofstream(plain / "abcdefg1.0") << "x";
  std::ofstream(hashed / "readme") << "x";
  std::ofstream(hashed / "0a1B2c3D.1") << "x";
  EXPECT_TRUE(HasHashedCertificates(hashed.string()));
  EXPECT_FALSE(HasHashedCertificates(plain.string()));
  EXPECT_FALSE(HasHashedCertificates((dir.path() / "missing").string()));
}

class TrustDirTest : public testsupport::HTTPSHelloTest {
 protected:
  // The name OpenSSL looks the certificate up by in a hashed directory.
  std::string HashName() const {
    FILE* f = std::fopen(cert_.certPath.c_str(), "r");
    if (f == nullptr) throw std::runtime_error("cannot read the certificate");
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (x == nullptr) throw std::runtime_error("cannot parse the certificate");
    const unsigned long h = X509_subject_name_hash(x);
    X509_free(x);
    // The subject hash is padded to eight lower-case hex digits, so 0x1a2b becomes "00001a2b.0".
    // The 0 numbers the first certificate with that hash; others with the same hash would follow
    // as .1, .2 and so on.
    return fmt::format("{:08x}.0", h);
  }
};

TEST_F(TrustDirTest, CertificateInSSLCertDirIsTrustedOnlyUnderItsHashName) {
  const auto store = dir_.path() / "store";
  std::filesystem::create_directory(store);
  // The certificate is in the directory from the start, but under a name that OpenSSL does not
  // look for.
  std::filesystem::copy_file(cert_.certPath, store / "server.pem");
  ScopedEnv file("SSL_CERT_FILE", nullptr);
  ScopedEnv dir("SSL_CERT_DIR", store.string());

  // Without the hash link the directory does not vouch for the server.
  Client before(sdk::rest::NewTransport(5s));
  auto refused = before.Do(Request(server_->URL() + "/hello"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(std::string(sdk::rest::kTLSErrorKind))) << refused.error().message;
  EXPECT_TRUE(server_->Requests().empty());

  // The link is the only change between the two attempts. A second client is built after it, so
  // the result cannot depend on anything the first one kept from the directory.
  std::filesystem::create_symlink(store / "server.pem", store / HashName());
  Client after(sdk::rest::NewTransport(5s));
  nlohmann::json j;
  auto resp = after.Do(Request(server_->URL() + "/hello"), sdk::rest::Target::JSON(&j));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(j["hello"], "world");
}

TEST(Encoding, OnlyGzipIsOfferedAndACompressedAnswerIsDecoded) {
  auto server = TestServer::HTTP();
  // Large enough for the server to compress it.
  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 2000; ++i) big.push_back({{"id", i}, {"label", fmt::format("offering-{}", i)}});
  const std::string text = big.dump();
  server->Raw().Get("/big", [&text](const httplib::Request&, httplib::Response& res) {
    res.set_content(text, "application/json");
  });
  server->Start();

  Client c(sdk::rest::NewTransport(5s));
  nlohmann::json j;
  auto resp = c.Do(Request(server->URL() + "/big"), sdk::rest::Target::JSON(&j));
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(server->Last().Header("Accept-Encoding"), "gzip");
  // The header stays on the response although Body is already decoded, so it can be used to tell
  // that the answer was compressed on the way.
  EXPECT_EQ(resp->Get("Content-Encoding"), "gzip") << "the answer travelled uncompressed";
  EXPECT_EQ(resp->Body, text);
  EXPECT_EQ(j, big);
}

// Answers with a given coding and body, sent byte for byte.
std::string Answer(const std::string& coding, const std::string& body, const std::string& status = "200 OK") {
  // Content-Length counts the coded bytes, so a body cut short by a test is still a complete HTTP
  // message, and the error must come from the decoder.
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: application/json\r\nContent-Encoding: {}\r\n"
      "Content-Length: {}\r\nConnection: close\r\n\r\n",
      status, coding, body.size()) +
         body;
}

// Collects the body it is handed, for answers of the statuses it wants.
class CollectingReader : public sdk::rest::BodyReader {
 public:
  explicit CollectingReader(int wanted = 200) : wanted_(wanted) {}
  bool Wants(int status) override { return status == wanted_; }
  // The expectations here and in End hold the transport to its side of the contract: no empty
  // pieces, nothing after the end, and at most one end.
  void Take(std::string_view piece) override {
    EXPECT_FALSE(piece.empty());
    EXPECT_FALSE(ended);
    body.append(piece);
  }
  // A false value means that the body was cut short, so what was collected so far is not the full
  // answer.
  void End(bool whole) override {
    EXPECT_FALSE(ended);
    ended = true;
    endedWhole = whole;
  }
  std::string body;
  bool ended = false;
  bool endedWhole = false;

 private:
  int wanted_;
};

TEST(Encoding, CodingsAreDecodedOrRefusedClearly) {
  const std::string text = R"({"resources":[{"id":"a"},{"id":"b"}]})";
  std::string corrupt = testsupport::GzipText(text);
  // A plain gzip header takes 10 bytes and the trailer 8. The loop spares the first 12 bytes and
  // the last 8, so the damage lies in the compressed data and not in the header or checksum.
  for (std::size_t i = 12; i < corrupt.size() - 8; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x33);
  // 5000 equal bytes compress to far less than the limit of 1000, so that case fails only if the
  // limit is applied to the decoded size.
  std::string big(5000, 'x');
  struct Case {
    const char* name;
    std::string answer;
    std::size_t maxBody;
    std::string body;   // expected body when it succeeds
    std::string error;  // part of the error text otherwise
  };
  const Case cases[] = {
      {"gzip", Answer("gzip", testsupport::GzipText(text)), 1000, text, ""},
      {"upper case, identity too", Answer("identity, GZIP", testsupport::GzipText(text)), 1000, text, ""},
      {"identity", Answer("identity", text), 1000, text, ""},
      {"gzip without a body", Answer("gzip", ""), 1000, "", ""},
      {"corrupt gzip", Answer("gzip", corrupt), 1000, "", "flate: corrupt input"},
      {"truncated gzip", Answer("gzip", testsupport::GzipText(text).substr(0, 15)), 1000, "",
       "failed: unexpected EOF"},
      {"a coding that was not offered", Answer("br", text), 1000, "", "unsupported content encoding: br"},
      {"gzip inflating past the limit", Answer("gzip", testsupport::GzipText(big)), 1000, "",
       "larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    // This server accepts a single connection, so each of the two attempts in a round needs its
    // own.
    RawCaptureServer server(c.answer);
    sdk::rest::TransportOptions opts;
    opts.MaxBodyBytes = c.maxBody;
    Client client(std::make_shared<sdk::rest::HTTPClient>(opts));
    auto resp = client.Do(Request(server.URL() + "/x"));
    // Head() waits for the server thread, so it is called after the request. Matching the line
    // from break to break shows that gzip is offered alone; "gzip, br" would not match.
    EXPECT_NE(server.Head().find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos) << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(resp) << c.name << ": " << resp.error().message;
      EXPECT_EQ(resp->Body, c.body) << c.name;
    } else {
      ASSERT_FALSE(resp) << c.name;
      EXPECT_TRUE(resp.error().Is(std::string(sdk::rest::kTransportErrorKind))) << c.name;
      EXPECT_NE(resp.error().message.find(c.error), std::string::npos) << c.name << ": " << resp.error().message;
    }

    // The same answer handed to a reader as it arrives: the same bytes, or
    // the same failure with the reader told that the body was cut short.
    RawCaptureServer again(c.answer);
    sdk::rest::HTTPClient http(opts);
    sdk::rest::HTTPRequest req;
    req.Method = "GET";
    req.URL = again.URL() + "/x";
    auto reader = std::make_shared<CollectingReader>();
    req.Reader = reader;
    auto streamed = http.Send(req);
    if (c.error.empty()) {
      ASSERT_TRUE(streamed) << c.name << ": " << streamed.error().message;
      EXPECT_EQ(reader->body, c.body) << c.name;
      // Bytes handed to the reader are not kept in the response as well.
      EXPECT_EQ(streamed->Body, "") << c.name;
      // A body that never came has nothing to hand over.
      EXPECT_EQ(streamed->BodyTaken, !c.body.empty()) << c.name;
      // For the empty gzip answer the reader is not called at all, not even to be told of the end.
      EXPECT_EQ(reader->ended, !c.body.empty()) << c.name;
      EXPECT_TRUE(reader->endedWhole || c.body.empty()) << c.name;
    } else {
      ASSERT_FALSE(streamed) << c.name;
      std::string message = streamed.error().message;
      // The two servers have different ports, so the second URL is replaced by the first before
      // the texts are compared.
      message.replace(message.find(again.URL()), again.URL().size(), server.URL());
      EXPECT_EQ(message, resp.error().message) << c.name;
      // This holds both when the reader was told of a cut and when it was never called, as it
      // starts out false.
      EXPECT_FALSE(reader->endedWhole) << c.name;
    }
  }
}

TEST(Encoding, AReaderTakesOnlyTheBodiesItWants) {
  const std::string text = R"({"message":"not here"})";
  RawCaptureServer server(Answer("gzip", testsupport::GzipText(text), "404 Not Found"));
  sdk::rest::HTTPClient http;
  sdk::rest::HTTPRequest req;
  req.Method = "GET";
  req.URL = server.URL() + "/x";
  // The reader wants status 200 and the answer is 404, so the body goes into the response, decoded
  // as usual, and the reader gets neither a piece nor an end.
  auto reader = std::make_shared<CollectingReader>(200);
  req.Reader = reader;
  auto resp = http.Send(req);
  ASSERT_TRUE(resp) << resp.error().message;
  EXPECT_EQ(resp->StatusCode, 404);
  EXPECT_FALSE(resp->BodyTaken);
  EXPECT_EQ(resp->Body, text);
  EXPECT_EQ(reader->body, "");
  EXPECT_FALSE(reader->ended);
}

}  // namespace
