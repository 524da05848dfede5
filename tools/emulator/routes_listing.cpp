// The plug-in repository: the listing of published plug-in versions, read by
// the plug-in's update check without credentials, and with --plugin-repo the
// executables themselves, downloaded by the host's plug-in update.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/emulator/server.h"

namespace emu {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadPrefix = "/hv/download/kantile/";
// Larger files are not served (nor kept in memory to be served).
constexpr std::uintmax_t kMaxExecutableBytes = std::uintmax_t{256} << 20;
// The folder is read at every request; past this many entries the rest is
// left out.
constexpr int kMaxEntries = 10000;

using ReleaseNumber = std::array<int64_t, 3>;

// "0.5.3": three decimal numbers of at most nine digits each.
std::optional<ReleaseNumber> ParseRelease(std::string_view text) {
  ReleaseNumber out{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view piece = text.substr(0, dot);
    if (piece.empty() || piece.size() > 9 || piece.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    std::from_chars(piece.data(), piece.data() + piece.size(), out[i]);
    text.remove_prefix(std::min(text.size(), dot + 1));
    if (i < 2 && text.empty()) return std::nullopt;
  }
  return out;
}

struct Published {
  ReleaseNumber number{};
  std::string version;  // the folder's name
  fs::path file;
  std::uintmax_t size = 0;
  int64_t mtime = 0;
};

// The versions published in `dir`, oldest first: every folder named by a
// release number that holds exactly one regular file of at most
// kMaxExecutableBytes. Anything else is left out.
std::vector<Published> Scan(const std::string& dir) {
  std::vector<Published> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (int seen = 0; !ec && it != end && seen < kMaxEntries; it.increment(ec), ++seen) {
    std::string name = it->path().filename().string();
    auto number = ParseRelease(name);
    std::error_code sub;
    if (!number || !fs::is_directory(it->path(), sub)) continue;
    std::vector<fs::path> files;
    fs::directory_iterator inner(it->path(), sub);
    for (int count = 0; !sub && inner != end && count < 3; inner.increment(sub), ++count) {
      std::error_code kind;
      if (fs::is_regular_file(inner->path(), kind)) files.push_back(inner->path());
    }
    if (sub || files.size() != 1) continue;
    struct stat st {};
    if (stat(files[0].c_str(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxExecutableBytes) continue;
    out.push_back({*number, name, files[0], static_cast<std::uintmax_t>(st.st_size), st.st_mtim.tv_sec});
  }
  std::sort(out.begin(), out.end(), [](const Published& a, const Published& b) {
    return a.number != b.number ? a.number < b.number : a.version < b.version;
  });
  return out;
}

std::optional<std::string> ReadWhole(const fs::path& path, std::uintmax_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(static_cast<std::size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  // A file that grew since it was looked at is not served in part.
  if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  return data;
}

}  // namespace

void InstallListingRoutes(Server& s, httplib::Server& http) {
  const std::string repo = s.Opts().pluginRepoPath;
  http.Get("/hv/list/kantile", [&s, repo](const httplib::Request&, httplib::Response& res) {
    JSON list = JSON::array();
    if (repo.empty()) {
      int day = 0;
      for (const auto& version : s.Opts().pluginVersions) {
        list.push_back(
            {{"version", version}, {"updated", kt::models::Time::FromUnix(1700000000 + 86400 * day++).Format()}});
      }
    } else {
      for (const auto& p : Scan(repo)) {
        list.push_back({{"version", p.version},
                        {"updated", kt::models::Time::FromUnix(p.mtime).Format()},
                        {"url", kDownloadPrefix + p.version},
                        {"size", p.size}});
      }
    }
    SendJSON(res, 200, list);
  });
  if (repo.empty()) return;
  http.Get(R"(/hv/download/kantile/([^/]+))", [repo](const httplib::Request& req, httplib::Response& res) {
    const std::string wanted = req.matches[1];
    for (const auto& p : Scan(repo)) {
      if (p.version != wanted) continue;
      auto data = ReadWhole(p.file, p.size);
      if (!data)
        return SendError(res, ApiError{500, "internal", "The executable of version " + wanted + " could not be read"});
      res.status = 200;
      res.set_content(std::move(*data), "application/octet-stream");
      return;
    }
    SendError(res, ApiError{404, "not_found", "No published version " + wanted});
  });
}

}  // namespace emu
