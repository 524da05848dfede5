// The start and the end of a short process.
#pragma once

namespace sdk::process {

// Ends the process with `status` once everything written to the standard
// streams is out: the objects still alive are left to the system, which
// takes a process's memory, files and connections back at once, instead of
// being destroyed one by one (and the libraries' exit work, such as the TLS
// library's tables, is skipped the same way). Only once nothing is left to
// do: files are written and closed by then. Builds with a leak checker end
// the usual way, so that the checker still runs.
[[noreturn]] void Finish(int status);

}  // namespace sdk::process
