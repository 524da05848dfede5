// Texts of the request and response traces.
#pragma once

#include <chrono>
#include <string>

#include "sdk/rest/client.h"

namespace kt::api {

// Local time as RFC 3339 with whole seconds: "2024-05-01T10:20:30+02:00", or
// with "Z" when the local zone is UTC.
std::string LocalRFC3339(std::chrono::system_clock::time_point t);

// One line with the status, protocol, headers and body length of an answer;
// values of the headers the trace hides (sdk::trace::IsPrivateHeader) are
// hidden.
std::string RenderResponse(const sdk::rest::Response& resp);

}  // namespace kt::api
