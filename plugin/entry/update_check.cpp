#include "plugin/entry/update_check.h"

#include <charconv>
#include <ctime>

#include <fmt/format.h>

#include "deploy_settings.h"
#include "plugin/entry/kt_plugin.h"
#include "plugin/framework/cliutils.h"
#include "plugin/i18n/i18n.h"
#include "plugin/models/json.h"
#include "plugin/models/time.h"
#include "sdk/env/env.h"
#include "sdk/rest/client.h"
#include "sdk/terminal/color.h"
#include "sdk/trace/trace.h"

namespace kt {

namespace {

constexpr const char* kListingPath = "/hv/list/kantile";

// The keys, update command and trace name of a channel.
struct Channel {
  const char* versionKey;
  const char* checkedKey;
  // Set to an empty text whenever a fetched version is stored.
  const char* informedKey;
  const char* updateCommand;
  const char* traceName;
};

// The two channels use separate configuration keys, so a version cached for one is not taken for
// the other.
constexpr Channel kProduction{"latest-prod-version", "latest-prod-version-checked", "latest-prod-version-informed",
                              "zoltcloud plugin update kantile", "prod"};
constexpr Channel kStaging{"latest-stage-version", "latest-stage-version-checked", "latest-stage-version-informed",
                           "zoltcloud plugin update kantile -r stage", "stage"};

const Channel& ChannelOf(bool staging) { return staging ? kStaging : kProduction; }

// Texts from the configuration or the listing, with control characters
// written as escapes so that they cannot steer the terminal.
std::string Printable(const std::string& text) {
  std::string out;
  // Read as unsigned char, since bytes from 0x80 up could be negative as plain char and would then
  // be escaped. They pass unchanged, which keeps UTF-8 text whole, while a tab becomes \x09.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) out += fmt::format("\\x{:02x}", c);
    else out += static_cast<char>(c);
  }
  return out;
}

// Text that is not a whole number counts as 0, and so does a value beyond int64_t: "12" gives 12,
// "2-rc1" gives 0.
int64_t Piece(std::string_view text) {
  // An optional sign, then decimal digits only.
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  // from_chars refuses a plus sign, so it is dropped first; a minus stays and makes the value
  // negative.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// The first differing part decides, compared as a number, so 0.9.0 is lower than 0.10.0. Equal
// versions give false.
bool Lower(const sdk::plugin::VersionType& a, const sdk::plugin::VersionType& b) {
  if (a.Major != b.Major) return a.Major < b.Major;
  if (a.Minor != b.Minor) return a.Minor < b.Minor;
  return a.Build < b.Build;
}

// The local time in RFC 3339 form with its zone offset.
std::string LocalRFC3339(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  return models::Time::FromUnix(seconds, 0, static_cast<int32_t>(local.tm_gmtoff)).Format();
}

// Whole seconds from `then` to `now`, truncated towards zero.
int64_t ElapsedSeconds(const models::Time& then, std::chrono::system_clock::time_point now) {
  const auto nowNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // The difference of the whole seconds first, so that far-away times cannot overflow.
  const int64_t nowSeconds = nowNanos / 1000000000;
  const int64_t nowRest = nowNanos % 1000000000;
  const int64_t seconds = nowSeconds - then.UnixSeconds();
  const int64_t rest = nowRest - static_cast<int64_t>(then.Nanos());
  // Opposite signs mean that the last second is not complete: from 10.9 to 12.1 seconds is 2 and
  // rest is minus 0.8 s, so the result is 1. The next line does the same for negative differences.
  if (seconds > 0 && rest < 0) return seconds - 1;
  if (seconds < 0 && rest > 0) return seconds + 1;
  return seconds;
}

// The limit is the listing request's own: the token service, reached later
// through the same process-wide client, keeps its time-outs.
sdk::Result<std::string> FetchListing(const std::string& url) {
  auto client = sdk::rest::NewDefaultClient();
  auto resp = client->Do(sdk::rest::GetRequest(url).Timeout(kUpdateCheckTimeout));
  if (!resp) return std::unexpected(resp.error());
  return std::move(resp->Body);
}

}  // namespace

sdk::Result<sdk::plugin::VersionType> getVersion(const std::string& text) {
  std::vector<std::string_view> pieces;
  std::string_view rest = text;
  while (true) {
    auto dot = rest.find('.');
    pieces.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (pieces.size() != 3) return sdk::Fail("could not parse version string");
  return sdk::plugin::VersionType{Piece(pieces[0]), Piece(pieces[1]), Piece(pieces[2])};
}

std::string PluginListingURL(bool staging) {
  // A non-empty environment value replaces the whole URL, path included, for both channels.
  if (std::string over = sdk::env::Getenv(kListingURLVariable); !over.empty()) return over;
  std::string host = deploy::kPluginListingHost;
  if (staging) {
    auto dot = host.find('.');
    // The stage label goes in after the first host label, so a.b.c becomes a.stage1.b.c; a host
    // without a dot gets it at the end.
    host = dot == std::string::npos ? host + ".stage1" : host.substr(0, dot) + ".stage1" + host.substr(dot);
  }
  return "https://" + host + kListingPath;
}

// One malformed entry fails the whole listing. A null entry, or one without a version, still adds
// an empty text, so the last element always stands for the last entry.
sdk::Result<std::vector<std::string>> ReadListing(const std::string& body) {
  auto doc = models::ParseJSON(body);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_array()) return sdk::Fail("the plug-in listing is not a JSON array");
  std::vector<std::string> versions;
  for (const auto& entry : *doc) {
    std::string version;
    if (!entry.is_null()) {
      if (!entry.is_object()) return sdk::Fail("a plug-in listing entry is not a JSON object");
      if (auto v = entry.find("version"); v != entry.end() && !v->is_null()) {
        if (!v->is_string()) return sdk::Fail("a plug-in listing version is not a text");
        version = v->get<std::string>();
      }
      // The time is checked but not kept; an entry without one is accepted.
      if (auto u = entry.find("updated"); u != entry.end() && !u->is_null()) {
        if (!u->is_string() || !models::Time::Parse(u->get<std::string>()))
          return sdk::Fail("a plug-in listing time is not an RFC 3339 time");
      }
    }
    versions.push_back(std::move(version));
  }
  return versions;
}

sdk::plugin::VersionType LatestPluginVersion(sdk::plugin::PluginConfig& config, bool staging,
                                             const UpdateSources& sources) {
  const Channel& channel = ChannelOf(staging);
  const std::string cachedVersion = cliutils::GetConfigWithDefault(channel.versionKey, "", config);
  const std::string checked = cliutils::GetConfigWithDefault(channel.checkedKey, "", config);
  // The cache counts only when both values are present. A time that does not parse, or a cached
  // version without three parts, falls through to the fetch below.
  if (!cachedVersion.empty() && !checked.empty()) {
    sdk::trace::Tracef("Located cached latest version: {} @ {}\n", Printable(cachedVersion), Printable(checked));
    if (auto then = models::Time::Parse(checked)) {
      const int64_t elapsed = ElapsedSeconds(*then, sources.now);
      sdk::trace::Tracef("Last cache check {}.  Threshold is {}\n", elapsed, kUpdateCacheSeconds);
      if (elapsed < kUpdateCacheSeconds) {
        sdk::trace::Tracef("Cache is still valid, returning value: {}\n", Printable(cachedVersion));
        if (auto version = getVersion(cachedVersion)) return *version;
      }
    }
  }

  sdk::plugin::VersionType latest;
  const std::string url = PluginListingURL(staging);
  sdk::trace::Tracef("calling plugin list endpoint: {}\n", Printable(url));
  if (auto body = sources.fetch(url)) {
    if (auto versions = ReadListing(*body)) {
      sdk::trace::Tracef("located tav versions: {}\n", models::Dump(models::JSON(*versions)));
      if (!versions->empty()) {
        // The last entry is taken as the latest without comparing versions, so the order of the
        // listing decides.
        const std::string& text = versions->back();
        if (auto version = getVersion(text)) {
          // The configuration is written only once the version has been parsed, so a failed check
          // leaves the old values and the next run tries again. Results of the writes are ignored,
          // as latest is already known.
          latest = *version;
          (void)config.Set(channel.versionKey, text);
          (void)config.Set(channel.checkedKey, LocalRFC3339(sources.now));
          (void)config.Set(channel.informedKey, "");
        }
      }
    }
  }
  sdk::trace::Tracef("latest {} version is {}\n", channel.traceName, latest.String());
  return latest;
}

sdk::plugin::VersionType getLatestPluginVersion(sdk::plugin::PluginContext& context, bool staging) {
  // The time and the fetch function are handed in, so LatestPluginVersion uses one fixed time for
  // both the age test and the stored stamp.
  return LatestPluginVersion(context.GetPluginConfig(), staging,
                             UpdateSources{std::chrono::system_clock::now(), FetchListing});
}

void CheckPluginVersion(sdk::plugin::PluginContext& context, sdk::terminal::UI& ui) {
  const bool staging = !cliutils::IsProd(context);
  const sdk::plugin::VersionType current = mustGetVersion();
  const sdk::plugin::VersionType latest = getLatestPluginVersion(context, staging);
  // An equal or higher running version ends here without output.
  if (!Lower(current, latest)) return;
  const std::string notice =
      i18n::T("Plugin version {{.Version}} is now available. To update run: {{.Command}}",
              {{"Version", sdk::terminal::EntityNameColor(latest.String())},
               {"Command", sdk::terminal::CommandColor(ChannelOf(staging).updateCommand)}});
  ui.Say(fmt::format("\n{}\n", notice));
}

}  // namespace kt
