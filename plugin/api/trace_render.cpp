/*
 * Turns a time and an HTTP answer into text for the traces. Both functions build their string from
 * the argument and, for the time, the process's local zone.
 */
#include "plugin/api/trace_render.h"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "sdk/trace/trace.h"

namespace kt::api {

std::string LocalRFC3339(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  // The sign is written apart from the digits, so these are worked out from the absolute offset:
  // -12600 gives 3 hours and 1800 / 60 = 30 minutes, "-03:30".
  const long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(buf) + "Z";
  const long a = std::labs(offset);
  return fmt::format("{}{}{:02}:{:02}", buf, offset < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
}

std::string RenderResponse(const sdk::rest::Response& resp) {
  std::string headers;
  for (const auto& [key, values] : resp.Headers) {
    if (!headers.empty()) headers += ", ";
    headers += key + ": [";
    // The record is one line, out of reach of the trace's line-wise masking
    // of credential headers: their values are hidden here.
    const bool secret = sdk::trace::IsPrivateHeader(key);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) headers += ' ';
      headers += secret ? std::string("[PRIVATE DATA HIDDEN]") : values[i];
    }
    headers += ']';
  }
  // Doubled braces print as single ones. ContentLength is the size of the body held here, not the
  // value of a header.
  return fmt::format("{{Status: {}, StatusCode: {}, Proto: {}, Header: {{{}}}, ContentLength: {}}}", resp.Status,
                     resp.StatusCode, resp.Proto, headers, resp.Body.size());
}

}  // namespace kt::api
