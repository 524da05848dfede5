// The common shape of an API operation: one request through the pipeline, one
// accepted status, and the wrap put around a pipeline error.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "plugin/api/endpoint.h"
#include "sdk/common/error.h"

namespace kt::api {

enum class Wrap {
  kLower,  // "error response from server: ..."
  kUpper,  // "Error response from server: ..."
};

enum class Service { kKantile, kPandex };

struct Operation {
  const char* method;
  const char* path;  // "{}" marks a value; values are escaped when filled in
  int success;
  Wrap wrap;
  Service service = Service::kKantile;
};

// The template with each "{}" replaced by the next value, escaped as a path
// segment or query value.
std::string FillPath(std::string_view tpl, std::initializer_list<std::string_view> values);

sdk::Error WrapError(Wrap wrap, const sdk::Error& err);
// "Error response from server. Status code: <status>".
sdk::Error StatusError(int status);

// A record that is sent back must have come as an object: an answer of
// null reads as an empty record, and sending that back would replace what
// the service stores. `name` names the record in the error.
sdk::Status RequireObject(const models::JSON& document, std::string_view name);

// Sends the request and judges the answer: a wrapped pipeline error, a status
// error for another 2xx, else success.
sdk::Status Perform(KantileEndpoint& ep, const Operation& op, const std::string& path, const Body& body,
                    const ResultTarget& into);

template <class T>
sdk::Result<T> Fetch(KantileEndpoint& ep, const Operation& op, const std::string& path, const Body& body = {}) {
  T out;
  if (auto st = Perform(ep, op, path, body, ResultTarget::Record(&out)); !st) return std::unexpected(st.error());
  return out;
}

}  // namespace kt::api
