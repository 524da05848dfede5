#include "sdk/config/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "sdk/i18n/i18n.h"

namespace sdk::config {

namespace {

std::string SysError(int err) { return std::strerror(err); }

Error PathError(std::string_view what, const std::string& path, int err) {
  return Error(sdk::i18n::T(what, {{"Path", path}, {"Reason", SysError(err)}}));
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
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail(PathError("cannot create directory {{.Path}}: {{.Reason}}", dir, errno));
  return {};
}

Result<std::string> ReadWholeFile(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT && missing) *missing = true;
    return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, err));
  }
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, errno));
  if (S_ISDIR(st.st_mode)) return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, EISDIR));
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("cannot read {{.Path}}: {{.Reason}}", path, errno));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Status WriteFileAtomic(const std::string& path, const std::string& bytes) {
  auto resolved = ResolveLinks(path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& target = *resolved;
  const std::string dir = DirName(target);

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
  // Make the rename itself durable; a failure here leaves a complete file.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace sdk::config
