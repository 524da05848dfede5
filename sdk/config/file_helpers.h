// File-system helpers of the configuration stores.
#pragma once

#include <cstddef>
#include <string>

#include "sdk/common/error.h"

namespace sdk::config {

// Largest configuration file read.
inline constexpr std::size_t kMaxConfigFileSize = 64u << 20;
// Seconds after which a temporary file of an unfinished save counts as left
// behind by a process that is gone.
inline constexpr long kStaleTemporaryAge = 60;

// True when the file system reports the path as present.
bool FileExists(const std::string& path);

// Creates a directory and its missing parents with permission 0700.
Status MakeDirs(const std::string& dir);

// The directory part of a path ("." for a bare name).
std::string DirName(const std::string& path);

// Replaces the content of `path` without ever leaving a half-written file: the
// bytes go to a temporary file "<name>.tmp-XXXXXX" (mode 0600) in the target's
// directory, are flushed to disk and renamed over the target. A symbolic link
// keeps pointing where it did: its final target is the file replaced. The new
// file keeps the owner and group of the one it replaces (where the process may
// set them). Termination signals that come while the temporary file exists
// take effect once it is renamed or removed (DeferTerminationSignals).
// Temporary files of the same target older than a minute, left by saves that
// were killed outright, are removed first.
Status WriteFileAtomic(const std::string& path, const std::string& bytes);

// Reads a whole regular file of at most kMaxConfigFileSize bytes. Anything but
// a regular file (a FIFO, a device, a directory) is refused without being
// opened for long. `missing` is set when the path does not exist.
Result<std::string> ReadWholeFile(const std::string& path, bool* missing);

}  // namespace sdk::config
