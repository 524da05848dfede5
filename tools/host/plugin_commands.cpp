// zoltcloud plugin install|list|uninstall|update: the plug-ins installed in
// the plug-in folder of the configuration directory, each as
// plugins/NAME/NAME, and their updates from the plug-in repository.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/env/env.h"
#include "sdk/rest/client.h"
#include "tools/host/host.h"
#include "tools/host/plugins.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// No plug-in executable is larger; a file or download beyond it is refused.
constexpr std::uintmax_t kMaxPluginBytes = std::uintmax_t{256} << 20;
constexpr std::size_t kMaxListingBytes = std::size_t{1} << 20;
// The one repository the development host serves (`-r production`), and
// the variable that names another address for it.
constexpr const char* kProductionRepo = kPluginRepoSetting;
constexpr const char* kRepoVariable = "ZOLTCLOUD_PLUGIN_REPO";

std::string Quoted(const std::string& s) {
  std::string out(1, '\'');
  out += Printable(s);
  out += '\'';
  return out;
}

// The installed name of a plug-in named as the user or its update notice
// names it: the catalog plug-in also by its repository name.
std::string InstalledName(const std::string& name) {
  if (name == kCatalogPluginRepoName) return kCatalogPlugin;
  return name;
}

std::string RepositoryName(const std::string& installedName) {
  if (installedName == kCatalogPlugin) return kCatalogPluginRepoName;
  return installedName;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A folder that the host creates is for the user only.
void MakePrivateDir(const std::string& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  fs::create_directories(fs::path(dir).parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw CommandError{"cannot create the folder " + Printable(dir) + ": " + std::strerror(errno)};
  }
}

// Says so when ORBISEL_PLUGIN, not the installed plug-in, is what runs.
void NoteOverride() {
  std::string over = sdk::env::Getenv("ORBISEL_PLUGIN");
  if (over.empty()) return;
  std::cout << "Note: ORBISEL_PLUGIN is set: 'zoltcloud catalog' runs " << Printable(over)
            << ", not the installed plug-in.\n";
}

// A new executable being written in the plug-in folder, executable by the
// user only; removed again unless it is put in place.
class Candidate {
 public:
  Candidate() {
    dir_ = sdk::env::PluginRepoDir();
    MakePrivateDir(sdk::env::ConfigDir());
    MakePrivateDir(dir_);
    std::string pattern = sdk::env::JoinPath(dir_, ".install-XXXXXX");
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw CommandError{"cannot write in " + Printable(dir_) + ": " + std::strerror(errno)};
    path_ = pattern;
    if (fchmod(fd_, 0700) != 0) Fail("cannot set its mode");
  }
  ~Candidate() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  Candidate(const Candidate&) = delete;
  Candidate& operator=(const Candidate&) = delete;

  void Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("cannot write it");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // All written: to disk, and closed so that it can be run.
  void Close() {
    if (fsync(fd_) != 0) Fail("cannot write it");
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail("cannot write it");
  }

  const std::string& Path() const { return path_; }

  // Puts the executable in place as plugins/NAME/NAME in one step: the old
  // one stays until the new one is whole.
  void Install(const std::string& name) {
    std::string target = InstalledPluginPath(name);
    MakePrivateDir(sdk::env::PluginDir(name));
    if (rename(path_.c_str(), target.c_str()) != 0) {
      throw CommandError{"cannot put the plug-in in place as " + Printable(target) + ": " + std::strerror(errno)};
    }
    path_.clear();
    int dirFd = open(sdk::env::PluginDir(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      fsync(dirFd);
      close(dirFd);
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    const std::string why = std::strerror(errno);
    throw CommandError{"cannot copy the plug-in into " + Printable(dir_) + ": " + what + ": " + why};
  }

  std::string dir_;
  std::string path_;
  int fd_ = -1;
};

// The version of the plug-in installed under `name`, when it answers.
std::optional<Release> InstalledVersion(const std::string& name) {
  std::string path = InstalledPluginPath(name);
  if (!Exists(path)) return std::nullopt;
  auto info = AskPlugin(path, path);
  if (!info) return std::nullopt;
  return info->version;
}

int Install(const Args& args) {
  if (args.size() != 1) {
    throw UsageError{args.empty() ? "plugin install wants the path of a plug-in executable"
                                  : "unexpected argument " + Quoted(args[1]),
                     "plugin"};
  }
  const std::string& source = args[0];
  std::cout << "Installing the plug-in " << Printable(source) << "...\n";
  // Not blocking on a FIFO: only a regular file is taken.
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) throw CommandError{"cannot read " + Quoted(source) + ": " + std::strerror(errno)};
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    throw CommandError{Quoted(source) + " is not a file"};
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPluginBytes) {
    close(in);
    throw CommandError{Quoted(source) + " is larger than any plug-in"};
  }
  // The copy is what is checked and installed: the source may change meanwhile.
  Candidate copy;
  std::uintmax_t total = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(in);
      throw CommandError{"cannot read " + Quoted(source) + ": " + std::strerror(e)};
    }
    if (n == 0) break;
    total += static_cast<std::uintmax_t>(n);
    if (total > kMaxPluginBytes) {
      close(in);
      throw CommandError{Quoted(source) + " is larger than any plug-in"};
    }
    copy.Write(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  close(in);
  copy.Close();
  auto info = AskPlugin(copy.Path(), source);
  if (!info) throw CommandError{info.error()};
  copy.Install(info->name);
  RenewMetadataCache();
  std::cout << "OK\nPlug-in " << info->name << " " << ReleaseText(info->version) << " was installed into "
            << Printable(sdk::env::PluginDir(info->name)) << ".\n";
  NoteOverride();
  return kExitOK;
}

int List(const Args& args) {
  if (!args.empty()) throw UsageError{"unexpected argument " + Quoted(args[0]), "plugin"};
  std::cout << "Listing installed plug-ins...\n\n";
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(sdk::env::PluginRepoDir(), ec), end;
  for (int seen = 0; !ec && it != end && seen < 1000; it.increment(ec), ++seen) {
    std::string name = it->path().filename().string();
    if (ValidPluginName(name) && Exists(InstalledPluginPath(name))) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    std::cout << "No plug-in is installed.\n";
    return kExitOK;
  }
  std::size_t width = 4;
  for (const auto& n : names) width = std::max(width, n.size());
  std::cout << std::left << std::setw(static_cast<int>(width) + 3) << "Name"
            << "Version\n";
  for (const auto& n : names) {
    auto version = InstalledVersion(n);
    std::cout << std::setw(static_cast<int>(width) + 3) << n << (version ? ReleaseText(*version) : "(no answer)")
              << "\n";
  }
  NoteOverride();
  return kExitOK;
}

int Uninstall(const Args& args) {
  if (args.size() != 1) {
    throw UsageError{
        args.empty() ? "plugin uninstall wants the name of a plug-in" : "unexpected argument " + Quoted(args[1]),
        "plugin"};
  }
  const std::string name = InstalledName(args[0]);
  if (!ValidPluginName(name) || !Exists(InstalledPluginPath(name))) {
    throw CommandError{"Plug-in " + Quoted(args[0]) + " is not installed."};
  }
  std::cout << "Uninstalling the plug-in " << name << "...\n";
  std::error_code ec;
  fs::remove_all(sdk::env::PluginDir(name), ec);
  if (ec) throw CommandError{"cannot remove " + Printable(sdk::env::PluginDir(name)) + ": " + ec.message()};
  RenewMetadataCache();
  std::cout << "OK\nPlug-in " << name << " was uninstalled.\n";
  return kExitOK;
}

// The repository's address: $ZOLTCLOUD_PLUGIN_REPO, else the host setting,
// else the API endpoint the host is logged in to.
std::string RepositoryURL() {
  std::string url = sdk::env::Getenv(kRepoVariable);
  std::string source = kRepoVariable;
  if (url.empty()) {
    auto config = OpenConfig();
    if (auto repo = config->PluginRepo(kProductionRepo)) url = repo->URL;
    source = "the plug-in repository setting";
    if (url.empty()) {
      url = config->APIEndpoint();
      source = "the API endpoint";
    }
  }
  if (url.empty()) {
    throw CommandError{"No plug-in repository is known: log in with 'zoltcloud login', or name one with " +
                       std::string(kRepoVariable) + " or 'zoltcloud config --plugin-repo URL'."};
  }
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  if (!ValidEndpoint(url)) {
    throw CommandError{"The plug-in repository " + Quoted(url) + " (" + source +
                       ") is not an http:// or https:// URL."};
  }
  return url;
}

// "1.2.3" with three decimal numbers and nothing else.
std::optional<Release> ParseRelease(const std::string& text) {
  Release out{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t end = i < 2 ? text.find('.', start) : text.size();
    if (end == std::string::npos || end == start || end - start > 9) return std::nullopt;
    int64_t value = 0;
    for (std::size_t k = start; k < end; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      value = value * 10 + (text[k] - '0');
    }
    out[i] = value;
    start = end + 1;
  }
  return out;
}

// The newest entry of a repository listing: its last element, as the update
// notice reads it. Its address and size are needed only for a download:
// empty and 0 when missing or unusable.
struct Listed {
  Release version{};
  std::string url;
  std::uintmax_t size = 0;
};

std::expected<Listed, std::string> LatestListed(const std::string& body) {
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_array()) return std::unexpected("its listing is not a JSON array");
  if (doc.empty()) return std::unexpected("it lists no version");
  const auto& last = doc.back();
  if (!last.is_object()) return std::unexpected("its newest entry is not a JSON object");
  Listed out;
  auto version = last.find("version");
  std::optional<Release> release;
  if (version != last.end() && version->is_string()) release = ParseRelease(version->get<std::string>());
  if (!release) return std::unexpected("its newest entry has no valid version");
  out.version = *release;
  if (auto url = last.find("url"); url != last.end() && url->is_string()) out.url = url->get<std::string>();
  if (auto size = last.find("size");
      size != last.end() && size->is_number_unsigned() && size->get<std::uintmax_t>() <= kMaxPluginBytes) {
    out.size = size->get<std::uintmax_t>();
  }
  return out;
}

// The download address of a listed executable: a path on the repository's
// origin, or an absolute URL that does not leave HTTPS.
std::optional<std::string> DownloadURL(const std::string& repo, const std::string& url) {
  std::string full;
  if (url.starts_with("/") && !url.starts_with("//")) {
    std::size_t authority = repo.find("://") + 3;
    std::size_t path = repo.find('/', authority);
    full = repo.substr(0, path) + url;
  } else if (url.starts_with("https://") || (url.starts_with("http://") && repo.starts_with("http://"))) {
    full = url;
  } else {
    return std::nullopt;
  }
  if (!ValidEndpoint(full)) return std::nullopt;
  return full;
}

std::string DescribeFailure(const sdk::Error& e) {
  if (const auto* answer = sdk::rest::AsErrorResponse(e)) return "status " + std::to_string(answer->StatusCode);
  return Printable(e.message);
}

// The end of every refusal of an update.
constexpr const char* kKept = "; the installed version stays in place.";

// GET without credentials; an answer longer than `maxBytes` fails.
sdk::Result<sdk::rest::Response> Fetch(const std::string& url, std::size_t maxBytes, const char* accept) {
  sdk::rest::TransportOptions options;
  options.MaxBodyBytes = maxBytes;
  sdk::rest::Client client(std::make_shared<sdk::rest::HTTPClient>(options));
  return client.Do(sdk::rest::GetRequest(url).Set("Accept", accept));
}

// What an update replaces: the installed version, else (for the catalog
// plug-in) the one the host runs in its place; nothing when neither answers.
std::optional<Release> CurrentVersion(const std::string& installed) {
  if (auto version = InstalledVersion(installed)) return version;
  if (installed != kCatalogPlugin) return std::nullopt;
  std::string running = PluginPath();
  if (!Exists(running)) return std::nullopt;
  auto info = AskPlugin(running, running);
  if (!info) return std::nullopt;
  return info->version;
}

// `-r REPO`: only the production repository is served.
void CheckRepositoryChoice(const std::string& choice, const std::string& name) {
  if (choice.empty()) return;
  std::string lower = choice;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == kProductionRepo) return;
  throw CommandError{
      "The development host serves only the production plug-in repository: run 'zoltcloud plugin "
      "update " +
      Printable(name) + "' without -r " + Printable(choice) + "."};
}

// The executable of the listed version, whole and of the listed size.
std::string Download(const std::string& url, const std::string& what, const Listed& listed) {
  std::cout << "Downloading " << what << " from " << Printable(url) << "...\n";
  auto download = Fetch(url, static_cast<std::size_t>(kMaxPluginBytes), "application/octet-stream");
  if (!download) {
    throw CommandError{"The download of " + what + " failed (" + DescribeFailure(download.error()) + ")" + kKept};
  }
  if (download->Body.size() != listed.size) {
    throw CommandError{"The download of " + what + " has " + std::to_string(download->Body.size()) +
                       " bytes where the repository lists " + std::to_string(listed.size) + kKept};
  }
  return std::move(download->Body);
}

int Update(const Args& args) {
  std::string name, repoChoice;
  bool haveName = false;
  for (size_t i = 0; i < args.size();) {
    if (TakeOption(args, i, "--repo", "-r", "plugin", repoChoice)) continue;
    if (haveName || args[i].starts_with("-")) throw UsageError{"unexpected argument " + Quoted(args[i]), "plugin"};
    name = args[i++];
    haveName = true;
  }
  if (!haveName) throw UsageError{"plugin update wants the name of a plug-in (kantile)", "plugin"};
  CheckRepositoryChoice(repoChoice, name);
  const std::string installed = InstalledName(name);
  if (!ValidPluginName(installed)) throw CommandError{"Plug-in " + Quoted(name) + " is not known."};
  const std::string repoName = RepositoryName(installed);
  const std::optional<Release> current = CurrentVersion(installed);

  const std::string repo = RepositoryURL();
  const std::string listingURL = repo + "/hv/list/" + repoName;
  std::cout << "Looking up the latest version of " << repoName << " in " << Printable(repo) << "...\n";
  auto listing = Fetch(listingURL, kMaxListingBytes, "application/json");
  if (!listing) {
    throw CommandError{"The plug-in repository could not be read (" + DescribeFailure(listing.error()) + ")" + kKept};
  }
  auto latest = LatestListed(listing->Body);
  if (!latest) {
    throw CommandError{"The plug-in repository " + Printable(listingURL) + " cannot be used: " + latest.error() +
                       kKept};
  }
  const std::string latestText = ReleaseText(latest->version);
  if (current && !(*current < latest->version)) {
    std::cout << "Plug-in " << installed << " " << ReleaseText(*current) << " is the latest version.\n";
    return kExitOK;
  }
  auto url = DownloadURL(repo, latest->url);
  if (!url) {
    throw CommandError{"The plug-in repository gives no usable address for " + repoName + " " + latestText + " (" +
                       Quoted(latest->url) + ")" + kKept};
  }
  if (latest->size == 0) {
    throw CommandError{"The plug-in repository gives no valid size for " + repoName + " " + latestText + kKept};
  }

  Candidate copy;
  copy.Write(Download(*url, installed + " " + latestText, *latest));
  copy.Close();
  auto info = AskPlugin(copy.Path(), *url);
  if (!info) throw CommandError{info.error() + kKept};
  if (info->name != installed || info->version != latest->version) {
    throw CommandError{"The download " + Printable(*url) + " announces " + info->name + " " +
                       ReleaseText(info->version) + " where the repository lists " + installed + " " + latestText +
                       kKept};
  }
  copy.Install(installed);
  RenewMetadataCache();
  std::cout << "OK\n";
  if (current) {
    std::cout << "Plug-in " << installed << " was updated from " << ReleaseText(*current) << " to " << latestText
              << ".\n";
  } else {
    std::cout << "Plug-in " << installed << " " << latestText << " was installed into "
              << Printable(sdk::env::PluginDir(installed)) << ".\n";
  }
  NoteOverride();
  return kExitOK;
}

}  // namespace

int Plugin(const Args& args) {
  if (args.empty()) throw UsageError{"plugin wants a sub-command: install, list, uninstall or update", "plugin"};
  Args rest(args.begin() + 1, args.end());
  if (args[0] == "install") return Install(rest);
  if (args[0] == "list") return List(rest);
  if (args[0] == "uninstall") return Uninstall(rest);
  if (args[0] == "update") return Update(rest);
  throw UsageError{"unknown sub-command " + Quoted(args[0]), "plugin"};
}

}  // namespace host
