#include "plugin/views/csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include <fmt/format.h>

#include "plugin/errors/errors.h"
#include "plugin/i18n/i18n.h"
#include "sdk/common/signals.h"

namespace kt::views {

namespace {

// Bytes handed to the file at once.
constexpr std::size_t kBufferSize = 4096;

// The code point at the start of a UTF-8 text (0xFFFD when it is not valid).
char32_t FirstCodePoint(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  unsigned char c = b(0);
  if (c < 0x80) return c;
  // The lead byte gives the sequence length: 0xE3 means 3 bytes, while a stray continuation byte
  // such as 0x85 gives 0 and is rejected below.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0xFFFD;
  // Shifting the mask drops the length bits: for n = 3 it is 0x0F, so E3 80 80 starts at 3 and
  // ends as 0x3000, which IsSpace accepts.
  char32_t cp = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp;
}

// White space as the Unicode White_Space property lists it.
bool IsSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool NeedsQuotes(std::string_view text) {
  if (text.empty()) return false;
  // PostgreSQL's COPY takes a line with just these two characters as the end of the data, so the
  // quotes keep it a value.
  if (text == "\\.") return true;
  if (text.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return IsSpace(FirstCodePoint(text));
}

void AppendLine(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += CSVCell(cells[i]);
  }
  out += '\n';
}

// The commas added here make CSVCell quote the cell: tags a and b become "a,b" in one column,
// while a single plain tag stays bare.
std::string JoinTags(const std::vector<std::string>& tags) {
  std::string out;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ',';
    out += tags[i];
  }
  return out;
}

// Writes all of `data`; false on any failure.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), std::min(data.size(), kBufferSize));
    // An interrupted call has written nothing, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take fewer bytes than offered; only those taken are dropped, and the loop goes
    // on with the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A new file next to the target, created exclusively with mode 0666 before
// the process's mask; its name, or -1 when none can be made.
int CreateSibling(std::string& name) {
  std::random_device rd;
  for (int attempt = 0; attempt < 64; ++attempt) {
    // The name has no directory part, so the file lands beside the target and the later rename
    // stays within one directory.
    name = fmt::format(".{}.{:08x}.tmp", kCSVFileName, rd());
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only a name already in use is worth another random one; other failures end the search at
    // once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string CSVCell(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CSVText(const std::vector<models::PXobject>& objects, const std::set<std::string>& fields) {
  const bool group = fields.count("group") > 0;
  const bool provider = fields.count("provider") > 0;
  const bool tags = fields.count("tags") > 0;
  // The fixed header cells are made before any locale is chosen: English.
  std::vector<std::string> header = {"Id", "Name", "Kind"};
  // Optional columns must be pushed in the same order here and in the row loop below, or values
  // end up under the wrong header.
  if (group) header.push_back(i18n::T("Group"));
  if (provider) header.push_back(i18n::T("Provider"));
  if (tags) header.push_back(i18n::T("Tags"));
  std::string out;
  AppendLine(out, header);
  for (const auto& o : objects) {
    std::vector<std::string> row = {o.ID, o.Name, o.Kind};
    if (group) row.push_back(o.Group ? "true" : "false");
    if (provider) row.push_back(o.Provider.Name);
    if (tags) row.push_back(JoinTags(o.Tags));
    AppendLine(out, row);
  }
  return out;
}

namespace {

// Gives the new file the permission bits of the regular file it replaces
// and, where the process may, its owner and group. When the owner or group
// cannot be kept, the bits are narrowed to those of a new file, so that the
// data is not opened to a group the old file did not grant it to.
bool TakeOverMode(int fd, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  mode_t mode = old.st_mode & 0777;
  if (old.st_uid != made.st_uid || old.st_gid != made.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) mode &= made.st_mode & 0777;
  }
  return ::fchmod(fd, mode) == 0;
}

// Creates the new file next to the target, writes it whole and renames it
// over the target; removes it on any failure. Signals wait meanwhile.
sdk::Status WriteAndRename(const std::string& text, const struct stat* replaced) {
  sdk::DeferTerminationSignals deferred;
  std::string temp;
  int fd = CreateSibling(temp);
  if (fd < 0) return std::unexpected(errors::ErrCreatingCSVFile());
  bool ok = replaced == nullptr || TakeOverMode(fd, *replaced);
  ok = ok && WriteAll(fd, text);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), kCSVFileName) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    // A directory took the name meanwhile: the file cannot be created.
    if (err == EISDIR) return std::unexpected(errors::ErrCreatingCSVFile());
    return std::unexpected(errors::ErrWritingFile());
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return std::unexpected(errors::ErrWritingFile());
  }
  return {};
}

}  // namespace

sdk::Status SaveToCSV(sdk::terminal::UI& ui, const std::vector<models::PXobject>& objects,
                      const std::set<std::string>& fields) {
  const std::string text = CSVText(objects, fields);
  // A symbolic link of that name is replaced by the new file, never
  // followed: a link planted in a shared folder cannot redirect the write.
  struct stat existing {};
  const bool exists = ::lstat(kCSVFileName, &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(errors::ErrCreatingCSVFile());
  const bool regular = exists && S_ISREG(existing.st_mode);
  if (auto st = WriteAndRename(text, regular ? &existing : nullptr); !st) return st;
  ui.Say("Successfully created 'results.csv'");
  return {};
}

}  // namespace kt::views
