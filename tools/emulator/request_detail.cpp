/*
 * Cuts the query, still percent-encoded, from the request target and blanks tabs and line breaks
 * in the body, so the log's tab-separated columns hold.
 */
#include "tools/emulator/request_detail.h"

namespace emu {

std::string RequestDetail(const httplib::Request& req) {
  if (!req.path.starts_with("/api/") && !req.path.starts_with("/ui/")) return {};
  std::string query;
  if (auto q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q + 1);
  std::string body = req.body;
  for (char& c : body) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return "\t" + query + "\t" + body;
}

}  // namespace emu
