// Answers of the token services: the body of a successful answer decoded as
// the clients decode it (tokens, the endpoint document), and the body of a
// failed one mapped to an error. Error texts reach the terminal only through
// the terminal escape, whose output holds no control character.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sdk/auth/iam.h"
#include "sdk/auth/internal.h"
#include "sdk/auth/uaa.h"
#include "sdk/rest/client.h"
#include "sdk/terminal/escape.h"

namespace {

// As the REST client reads a successful answer: the body parsed as a stream.
bool Parse(const std::string& body, nlohmann::json& out) {
  try {
    std::istringstream in(body);
    in >> out;
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

void CheckShown(const std::string& text) {
  const std::string shown = sdk::terminal::EscapeControls(text);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7f));
    // No C1 control character (U+0080..U+009F, encoded C2 80..C2 9F).
    if (c == 0xC2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      FUZZ_CHECK(next < 0x80 || next > 0x9F);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string body(fuzz::AsText(data, size));
  nlohmann::json doc;
  if (Parse(body, doc)) {
    sdk::auth::iam::Token iamToken;
    if (sdk::rest::Target::Record(&iamToken).Decode(doc)) {
      auto used = sdk::auth::internal::CheckTokenAnswer(iamToken.AccessToken, iamToken.TokenType,
                                                        iamToken.RefreshToken);
      if (used) {
        // A token that is used holds only visible ASCII (it becomes a header line).
        for (char c : iamToken.AccessToken + iamToken.TokenType + iamToken.RefreshToken) {
          FUZZ_CHECK(c > 0x20 && c < 0x7f);
        }
      }
    }
    sdk::auth::uaa::Token uaaToken;
    if (sdk::rest::Target::Record(&uaaToken).Decode(doc)) {
      (void)sdk::auth::internal::CheckTokenAnswer(uaaToken.AccessToken, uaaToken.TokenType, uaaToken.RefreshToken);
    }
    sdk::auth::iam::Endpoint endpoint;
    (void)sdk::rest::Target::Record(&endpoint).Decode(doc);
  }
  for (int status : {400, 401, 500}) {
    const sdk::Error failed = sdk::rest::MakeErrorResponse(status, body);
    const sdk::Error iamError = sdk::auth::iam::MapError(failed);
    const sdk::Error uaaError = sdk::auth::uaa::MapError(failed);
    CheckShown(iamError.message);
    CheckShown(uaaError.message);
    if (const auto* resp = sdk::rest::AsErrorResponse(failed)) CheckShown(resp->Text());
  }
  return 0;
}
