// A local HTTPS server with a certificate made for the test, answering
// GET /hello with {"hello":"world"}.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "test_server.h"

namespace testsupport {

class HTTPSHelloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = MakeSelfSignedCert(dir_.path());
    server_ = TestServer::HTTPS(cert_);
    server_->Raw().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"hello":"world"})", "application/json");
    });
    server_->Start();
  }

  TempDir dir_;
  CertFiles cert_;
  std::unique_ptr<TestServer> server_;
};

}  // namespace testsupport
