#include "plugin/api/operation.h"

#include "plugin/api/escape.h"
#include "plugin/i18n/i18n.h"

namespace kt::api {

std::string FillPath(std::string_view tpl, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  std::size_t pos = 0;
  for (;;) {
    std::size_t mark = tpl.find("{}", pos);
    // Counts are not checked: surplus values are dropped and surplus marks stay as "{}". With the
    // values "x y" and "z", "/a/{}/b/{}" becomes "/a/x%20y/b/z".
    if (mark == std::string_view::npos || next == values.end()) {
      out.append(tpl.substr(pos));
      return out;
    }
    out.append(tpl.substr(pos, mark - pos));
    out += EscapeValue(*next++);
    pos = mark + 2;
  }
}

sdk::Error WrapError(Wrap wrap, const sdk::Error& err) {
  const char* id = wrap == Wrap::kLower ? "error response from server: {{.Error}}"
                                        : "Error response from server: {{.Error}}";
  // The wrapped error keeps its status, not its identity.
  sdk::Error out(kt::i18n::T(id, {{"Error", err.message}}), "api.ResponseError", err.status);
  out.detail = err.detail;
  return out;
}

sdk::Error StatusError(int status) {
  return sdk::Error(kt::i18n::T("Error response from server. Status code: {{.StatusCode}}",
                                {{"StatusCode", std::to_string(status)}}),
                    "api.UnexpectedStatus", status);
}

sdk::Status RequireObject(const models::JSON& document, std::string_view name) {
  if (document.is_object()) return {};
  return std::unexpected(WrapError(
      Wrap::kLower, sdk::Error(kt::i18n::T("cannot read {{.Path}}: expected {{.Expected}}, found {{.Found}}",
                                           {{"Path", std::string(name)},
                                            {"Expected", "object"},
                                            {"Found", document.type_name()}}))));
}

sdk::Status Perform(KantileEndpoint& ep, const Operation& op, const std::string& path, const Body& body,
                    const ResultTarget& into) {
  auto resp = op.service == Service::kPandex ? ep.makePXRequest(op.method, path, body, into)
                                             : ep.makeRequest(op.method, path, body, into);
  if (!resp) return std::unexpected(WrapError(op.wrap, resp.error()));
  if (resp->StatusCode != op.success) return std::unexpected(StatusError(resp->StatusCode));
  return {};
}

}  // namespace kt::api
