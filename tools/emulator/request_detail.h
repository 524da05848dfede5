// What --log-requests adds to a log line: the query and the JSON body that a
// catalog or search request carried.
#pragma once

#include <httplib.h>

#include <string>

namespace emu {

// "\t<query>\t<body on one line>" for requests below /api/ and /ui/; empty for
// the token service, whose form carries keys and tokens.
std::string RequestDetail(const httplib::Request& req);

}  // namespace emu
