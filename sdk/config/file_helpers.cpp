#include "sdk/config/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "sdk/common/signals.h"
#include "sdk/i18n/i18n.h"

namespace sdk::config {

namespace {

std::string SysError(int err) { return std::strerror(err); }

Error PathError(std::string_view what, const std::string& path, int err) {
  return Error(sdk::i18n::English(what, {{"Path", path}, {"Reason", SysError(err)}}));
}

// Follows a chain of symbolic links to the path that finally gets written.
Result<std::string> ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return Fail(PathError("cannot write {{.Path}}: {{.Reason}}", path, errno));
    std::string target(buf.data(), static_cast<std::size_t>(n));
    if (!target.empty() && target[0] != '/') target = DirName(path) + "/" + target;
    path = target;
  }
  return Fail(PathError("cannot write {{.Path}}: {{.Reason}}", path, ELOOP));
}

Error NotRegular(const std::string& path) {
  return Error(sdk::i18n::English("cannot read {{.Path}}: {{.Reason}}",
                            {{"Path", path}, {"Reason", sdk::i18n::English("not a regular file")}}));
}

Error TooLarge(const std::string& path) {
  return Error(sdk::i18n::English("cannot read {{.Path}}: {{.Reason}}",
                            {{"Path", path},
                             {"Reason", sdk::i18n::English("larger than {{.Max}} bytes",
                                                     {{"Max", std::to_string(kMaxConfigFileSize)}})}}));
}

// A run as root that creates a file or directory inside someone else's
// directory gives it that directory's owner and group, so that the owner's
// later runs can still read and replace it. Best effort.
void InheritOwner(int fd, const std::string& path) {
  if (::geteuid() != 0) return;
  struct stat parent {};
  if (::stat(DirName(path).c_str(), &parent) != 0) return;
  if (parent.st_uid == 0 && parent.st_gid == 0) return;
  if (fd >= 0)
    (void)!::fchown(fd, parent.st_uid, parent.st_gid);
  else
    (void)!::lchown(path.c_str(), parent.st_uid, parent.st_gid);
}

// "<name>.tmp-" followed by the six letters or digits a temporary name gets.
bool IsTemporaryOf(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + 5 + 6 || !entry.starts_with(base)) return false;
  entry.remove_prefix(base.size());
  if (!entry.starts_with(".tmp-")) return false;
  entry.remove_prefix(5);
  for (char c : entry)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Removes temporary files of earlier saves of `target` that never got renamed
// (the saving process was killed). A younger one may belong to a save that is
// still running in another process and is left alone.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string dir = DirName(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    if (!IsTemporaryOf(e->d_name, base)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleTemporaryAge) continue;
    (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string DirName(const std::string& path) {
  auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

Status MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(PathError("cannot create directory {{.Path}}: {{.Reason}}", dir, ENOTDIR));
  }
  if (auto parent = MakeDirs(DirName(dir)); !parent) return parent;
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};
    return Fail(PathError("cannot create directory {{.Path}}: {{.Reason}}", dir, errno));
  }
  InheritOwner(-1, dir);
  return {};
}

Result<std::string> ReadWholeFile(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  // Only regular files are opened: opening a FIFO would wait for a writer,
  // and a device could be endless or act on being opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (err == ENOENT && missing) *missing = true;
    return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, err));
  }
  if (S_ISDIR(st.st_mode)) return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegular(path));
  // Non-blocking in case the path was swapped for a FIFO since.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT && missing) *missing = true;
    return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, err));
  }
  FdCloser closer(fd);
  if (::fstat(fd, &st) != 0) return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, errno));
  if (S_ISDIR(st.st_mode)) return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegular(path));
  if (st.st_size > static_cast<off_t>(kMaxConfigFileSize)) return Fail(TooLarge(path));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, errno));
    }
    // The file may have grown since it was measured.
    if (out.size() + static_cast<std::size_t>(n) > kMaxConfigFileSize) return Fail(TooLarge(path));
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

// Writes the bytes to a new temporary file next to `target`, flushes it to
// disk and renames it over the target; the temporary file is removed on any
// failure.
Status ReplaceByRename(const std::string& target, const std::string& bytes) {
  std::string tmpl = target + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) return Fail(PathError("cannot write {{.Path}}: {{.Reason}}", target, errno));
  const std::string tmp(name.data());
  FdCloser closer(fd);

  auto fail = [&](int err) -> Status {
    ::close(closer.Release());
    ::unlink(tmp.c_str());
    return Fail(PathError("cannot write {{.Path}}: {{.Reason}}", target, err));
  };

  if (::fchmod(fd, 0600) != 0) return fail(errno);
  // The replacement keeps the owner and group of the file it replaces (a save
  // made as root must not take a user's file away from the user); a new file
  // made by root gets the directory's.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)!::fchown(fd, old.st_uid, old.st_gid);
  } else {
    InheritOwner(fd, target);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(closer.Release()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("cannot write {{.Path}}: {{.Reason}}", target, err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("cannot write {{.Path}}: {{.Reason}}", target, err));
  }
  return {};
}

}  // namespace

Status WriteFileAtomic(const std::string& path, const std::string& bytes) {
  auto resolved = ResolveLinks(path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& target = *resolved;
  RemoveStaleTemporaries(target);
  {
    // A signal meanwhile (an interrupt, the terminal closing) takes effect
    // once the temporary file is renamed or removed: it holds tokens and
    // must not be left behind.
    DeferTerminationSignals deferred;
    if (auto replaced = ReplaceByRename(target, bytes); !replaced) return replaced;
  }
  // Make the rename itself durable; a failure here leaves a complete file.
  const std::string dir = DirName(target);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace sdk::config
