// File-system helpers of the configuration stores.
#pragma once

#include <string>

#include "sdk/common/error.h"

namespace sdk::config {

// True when the file system reports the path as present.
bool FileExists(const std::string& path);

// Creates a directory and its missing parents with permission 0700.
Status MakeDirs(const std::string& dir);

// The directory part of a path ("." for a bare name).
std::string DirName(const std::string& path);

// Replaces the content of `path` without ever leaving a half-written file: the
// bytes go to a temporary file (mode 0600) in the target's directory, are
// flushed to disk and renamed over the target. A symbolic link keeps pointing
// where it did: its final target is the file replaced.
Status WriteFileAtomic(const std::string& path, const std::string& bytes);

// Reads a whole regular file. `missing` is set when the path does not exist.
Result<std::string> ReadWholeFile(const std::string& path, bool* missing);

}  // namespace sdk::config
