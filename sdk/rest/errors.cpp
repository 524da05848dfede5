// Error values of the REST client.
#include <fmt/format.h>

#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace sdk::rest {

std::string ErrorResponse::Text() const {
  return sdk::i18n::T("Error response from server. Status code: {{.StatusCode}}; message: {{.Message}}",
                      {{"StatusCode", std::to_string(StatusCode)}, {"Message", Message}});
}

Error MakeErrorResponse(int status, std::string body) {
  auto detail = std::make_shared<ErrorResponse>(ErrorResponse{status, std::move(body)});
  Error e(detail->Text(), std::string(kErrorResponseKind), status);
  e.detail = std::move(detail);
  return e;
}

const ErrorResponse* AsErrorResponse(const Error& e) {
  if (!e.Is(std::string(kErrorResponseKind)) || !e.detail) return nullptr;
  return static_cast<const ErrorResponse*>(e.detail.get());
}

Error ErrEmptyResponseBody() {
  return Error(sdk::i18n::T("empty response body"), std::string(kEmptyResponseBodyKind));
}

bool IsEmptyResponseBody(const Error& e) { return e.Is(std::string(kEmptyResponseBodyKind)); }

}  // namespace sdk::rest
