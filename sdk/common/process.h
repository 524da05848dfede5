// The start and the end of a short process.
#pragma once

namespace sdk::process {

// Maps the program's code and read-only data into the process in one step,
// where the system can (the pages are in memory already once the program has
// run before). Without it they are mapped a fault at a time as the code first
// runs, and on some virtual machines a fault costs several microseconds.
// Called first thing by a program that runs briefly, best before the
// constructors of its static objects run.
void MapProgramCode();

// Ends the process with `status` once everything written to the standard
// streams is out: the objects still alive are left to the system, which
// takes a process's memory, files and connections back at once, instead of
// being destroyed one by one (and the libraries' exit work, such as the TLS
// library's tables, is skipped the same way). Only once nothing is left to
// do: files are written and closed by then. Builds with a leak checker end
// the usual way, so that the checker still runs.
[[noreturn]] void Finish(int status);

}  // namespace sdk::process
