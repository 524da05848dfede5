/*
 * Turns the two configuration records into JSON text and back. For writing, one template per
 * record builds the object: as ordered_json it becomes the file text through Marshal, as json it
 * is the key map that ConfigObject keeps in `raw`. For reading, Unmarshal parses the bytes, fills
 * a copy of the record through a FieldReader and replaces the record once no error is left.
 * Missing keys keep the copy's values, so the record's state before the call matters. A full write
 * saves the members alone and drops unknown keys, while RawData writes a key map as it stands.
 */
#include "sdk/config/config_data.h"

#include "deploy_settings.h"
#include "sdk/config/json_fields.h"
#include "sdk/config/json_writer.h"
#include "sdk/plugin/plugin.h"

namespace sdk::config {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// J is ordered_json for the file text, which keeps the order of insertion, or json for the key
// map, which sorts its keys. An empty list becomes null, not [], in both.
template <class J>
J RepoList(const std::vector<models::PluginRepo>& repos) {
  if (repos.empty()) return nullptr;
  J list = J::array();
  for (const auto& r : repos) {
    J e = J::object();
    e["Name"] = r.Name;
    e["URL"] = r.URL;
    list.push_back(std::move(e));
  }
  return list;
}

// A present "PluginRepos" key replaces the list (null and [] empty it);
// an absent one leaves it as it was.
void ReadRepos(const json& doc, FieldReader& r, std::vector<models::PluginRepo>& out) {
  // Collected apart from `out`, so that an element that fails to read leaves the old list whole.
  std::vector<models::PluginRepo> repos;
  r.Array("PluginRepos", [&](const json&, FieldReader& e) {
    models::PluginRepo repo;
    e.String("Name", repo.Name).String("URL", repo.URL);
    repos.push_back(std::move(repo));
  });
  // Null, [] and an absent key all leave `repos` empty, so the document itself is asked whether
  // the key is there. With two repositories in `out`, "PluginRepos": null clears them, and a
  // document without the key keeps both.
  if (r.Done() && doc.contains("PluginRepos")) out = std::move(repos);
}

// The order of the assignments is the order of the members in the file. Each key must be spelled
// as Unmarshal reads it: a member added here alone would be written once, then come back with its
// old value at the next load.
template <class J>
J HVToJSON(const HVConfigData& d) {
  J o = J::object();
  o["APIEndpoint"] = d.APIEndpoint;
  o["ConsoleEndpoint"] = d.ConsoleEndpoint;
  o["CloudType"] = d.CloudType;
  o["CloudName"] = d.CloudName;
  o["Region"] = d.Region;
  o["RegionID"] = d.RegionID;
  o["IAMEndpoint"] = d.IAMEndpoint;
  o["IAMToken"] = d.IAMToken;
  o["IAMRefreshToken"] = d.IAMRefreshToken;
  J account = J::object();
  account["GUID"] = d.Account.GUID;
  account["Name"] = d.Account.Name;
  account["Owner"] = d.Account.Owner;
  o["Account"] = std::move(account);
  J group = J::object();
  group["GUID"] = d.ResourceGroup.GUID;
  group["Name"] = d.ResourceGroup.Name;
  group["State"] = d.ResourceGroup.State;
  group["Default"] = d.ResourceGroup.Default;
  group["QuotaID"] = d.ResourceGroup.QuotaID;
  o["ResourceGroup"] = std::move(group);
  o["DORNTargeted"] = d.DORNTargeted;
  o["DORNEnvID"] = d.DORNEnvID;
  o["PluginRepos"] = RepoList<J>(d.PluginRepos);
  o["SSLDisabled"] = d.SSLDisabled;
  o["Locale"] = d.Locale;
  o["Trace"] = d.Trace;
  o["ColorEnabled"] = d.ColorEnabled;
  o["HTTPTimeout"] = d.HTTPTimeout;
  o["CLIInfoEndpoint"] = d.CLIInfoEndpoint;
  o["CheckCLIVersionDisabled"] = d.CheckCLIVersionDisabled;
  o["UsageStatsDisabled"] = d.UsageStatsDisabled;
  o["SDKVersion"] = d.SDKVersion;
  o["UpdateCheckInterval"] = d.UpdateCheckInterval;
  o["UpdateRetryCheckInterval"] = d.UpdateRetryCheckInterval;
  o["UpdateNotificationInterval"] = d.UpdateNotificationInterval;
  return o;
}

template <class J>
J CFToJSON(const CFConfigData& d) {
  J o = J::object();
  o["ConfigVersion"] = d.ConfigVersion;
  o["Target"] = d.Target;
  o["APIVersion"] = d.APIVersion;
  o["AuthorizationEndpoint"] = d.AuthorizationEndpoint;
  o["LoggregatorEndpoint"] = d.LoggregatorEndpoint;
  o["DopplerEndpoint"] = d.DopplerEndpoint;
  o["UaaEndpoint"] = d.UaaEndpoint;
  o["RoutingAPIEndpoint"] = d.RoutingAPIEndpoint;
  o["AccessToken"] = d.AccessToken;
  o["RefreshToken"] = d.RefreshToken;
  o["UAAOAuthClient"] = d.UAAOAuthClient;
  o["UAAOAuthClientSecret"] = d.UAAOAuthClientSecret;
  o["SSHOAuthClient"] = d.SSHOAuthClient;
  const auto& q = d.OrganizationFields.QuotaDefinition;
  J quota = J::object();
  // The quota's GUID is left out when empty, while the other members are written even when empty
  // or zero. Reading such a file into a new record gives the empty GUID again, since a missing key
  // changes nothing.
  if (!q.GUID.empty()) quota["guid"] = q.GUID;
  quota["name"] = q.Name;
  quota["memory_limit"] = q.MemoryLimit;
  quota["instance_memory_limit"] = q.InstanceMemoryLimit;
  quota["total_routes"] = q.RoutesLimit;
  quota["total_services"] = q.ServicesLimit;
  quota["non_basic_services_allowed"] = q.NonBasicServicesAllowed;
  quota["app_instance_limit"] = q.AppInstanceLimit;
  J org = J::object();
  org["GUID"] = d.OrganizationFields.GUID;
  org["Name"] = d.OrganizationFields.Name;
  org["QuotaDefinition"] = std::move(quota);
  o["OrganizationFields"] = std::move(org);
  J space = J::object();
  space["GUID"] = d.SpaceFields.GUID;
  space["Name"] = d.SpaceFields.Name;
  space["AllowSSH"] = d.SpaceFields.AllowSSH;
  o["SpaceFields"] = std::move(space);
  o["SSLDisabled"] = d.SSLDisabled;
  o["AsyncTimeout"] = d.AsyncTimeout;
  o["Trace"] = d.Trace;
  o["ColorEnabled"] = d.ColorEnabled;
  o["Locale"] = d.Locale;
  o["PluginRepos"] = RepoList<J>(d.PluginRepos);
  o["MinCLIVersion"] = d.MinCLIVersion;
  o["MinRecommendedCLIVersion"] = d.MinRecommendedCLIVersion;
  return o;
}

}  // namespace

// --- main file -----------------------------------------------------------------

HVConfigData NewHVConfigData() { return HVConfigData{}; }

// Empty only when all three numbers are 0: 0.1.0 still gives "0.1.0".
std::string VersionText(int64_t major, int64_t minor, int64_t build) {
  if (major == 0 && minor == 0 && build == 0) return {};
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

// Marshal of this record does not stamp the version, so this has to run before it.
// ConfigObject::Write also calls it before ToJSON, so that `raw` carries the same version as the
// file.
void HVConfigData::PrepareFullWrite() {
  SDKVersion = VersionText(plugin::kSDKVersion.Major, plugin::kSDKVersion.Minor, plugin::kSDKVersion.Build);
}

ordered_json HVConfigData::ToOrderedJSON() const { return HVToJSON<ordered_json>(*this); }
json HVConfigData::ToJSON() const { return HVToJSON<json>(*this); }

Result<std::string> HVConfigData::Marshal() { return WriteIndented(ToOrderedJSON()); }

Status HVConfigData::Unmarshal(const std::string& bytes) {
  auto doc = ParseObject(bytes);
  if (!doc) return std::unexpected(doc.error());
  // The copy serves two ends: keys missing from the file keep their present values, and an error
  // on the way leaves the record untouched. The nested readers below write into the copy as well.
  HVConfigData d = *this;
  FieldReader r(*doc);
  r.String("APIEndpoint", d.APIEndpoint)
      .String("ConsoleEndpoint", d.ConsoleEndpoint)
      .String("CloudType", d.CloudType)
      .String("CloudName", d.CloudName)
      .String("Region", d.Region)
      .String("RegionID", d.RegionID)
      .String("IAMEndpoint", d.IAMEndpoint)
      .String("IAMToken", d.IAMToken)
      .String("IAMRefreshToken", d.IAMRefreshToken)
      .Object("Account",
              [&](FieldReader& a) {
                a.String("GUID", d.Account.GUID).String("Name", d.Account.Name).String("Owner", d.Account.Owner);
              })
      .Object("ResourceGroup",
              [&](FieldReader& g) {
                g.String("GUID", d.ResourceGroup.GUID)
                    .String("Name", d.ResourceGroup.Name)
                    .String("State", d.ResourceGroup.State)
                    .Bool("Default", d.ResourceGroup.Default)
                    .String("QuotaID", d.ResourceGroup.QuotaID);
              })
      .Bool("DORNTargeted", d.DORNTargeted)
      .String("DORNEnvID", d.DORNEnvID);
  // Stands outside the chain because it needs the document too, to tell an absent list from an
  // empty one.
  ReadRepos(*doc, r, d.PluginRepos);
  r.Bool("SSLDisabled", d.SSLDisabled)
      .String("Locale", d.Locale)
      .String("Trace", d.Trace)
      .String("ColorEnabled", d.ColorEnabled)
      .Int("HTTPTimeout", d.HTTPTimeout)
      .String("CLIInfoEndpoint", d.CLIInfoEndpoint)
      .Bool("CheckCLIVersionDisabled", d.CheckCLIVersionDisabled)
      .Bool("UsageStatsDisabled", d.UsageStatsDisabled)
      .String("SDKVersion", d.SDKVersion)
      .Int("UpdateCheckInterval", d.UpdateCheckInterval)
      .Int("UpdateRetryCheckInterval", d.UpdateRetryCheckInterval)
      .Int("UpdateNotificationInterval", d.UpdateNotificationInterval);
  // The calls above do not report errors one by one; the reader is asked once here, before
  // anything reaches the record.
  if (auto ok = r.Done(); !ok) return ok;
  // Moved only now, as the reader was built on this document and ReadRepos looks into it. Keys
  // without a member stay in `raw`, from where a token write can carry them back to the file.
  d.raw = std::move(*doc);
  *this = std::move(d);
  return {};
}

// --- Cloud Foundry file --------------------------------------------------------------

CFConfigData NewCFConfigData(bool withDefaultRepo) {
  CFConfigData d;
  d.UAAOAuthClient = "cf";
  d.UAAOAuthClientSecret = "";
  // Added only for a new file: Unmarshal keeps the present list when the key is missing, so with
  // an existing file that has no "PluginRepos" the default would turn up in the loaded record.
  if (withDefaultRepo) d.PluginRepos.push_back({"CF-Community", deploy::kCFCommunityPluginRepoURL});
  return d;
}

ordered_json CFConfigData::ToOrderedJSON() const { return CFToJSON<ordered_json>(*this); }
json CFConfigData::ToJSON() const { return CFToJSON<json>(*this); }

// Marshal sets the version too, but ConfigObject::Write builds `raw` from ToJSON before it saves.
// Without this step the `raw` of a new record would say 0 while its file says 3.
void CFConfigData::PrepareFullWrite() { ConfigVersion = kCFConfigVersion; }

Result<std::string> CFConfigData::Marshal() {
  // Covers a save without PrepareFullWrite. A new record has version 0, and a file written with 0
  // would be read back as one without any values.
  ConfigVersion = kCFConfigVersion;
  return WriteIndented(ToOrderedJSON());
}

Status CFConfigData::Unmarshal(const std::string& bytes) {
  auto doc = ParseObject(bytes);
  if (!doc) return std::unexpected(doc.error());
  // As in the main file's record, missing keys keep the copy's values, and that includes the
  // version: a file without "ConfigVersion" read into a new record leaves 0 and is treated as
  // another version, while a record already at 3 accepts it.
  CFConfigData d = *this;
  FieldReader r(*doc);
  r.Int("ConfigVersion", d.ConfigVersion)
      .String("Target", d.Target)
      .String("APIVersion", d.APIVersion)
      .String("AuthorizationEndpoint", d.AuthorizationEndpoint)
      .String("LoggregatorEndpoint", d.LoggregatorEndpoint)
      .String("DopplerEndpoint", d.DopplerEndpoint)
      .String("UaaEndpoint", d.UaaEndpoint)
      .String("RoutingAPIEndpoint", d.RoutingAPIEndpoint)
      .String("AccessToken", d.AccessToken)
      .String("RefreshToken", d.RefreshToken)
      .String("UAAOAuthClient", d.UAAOAuthClient)
      .String("UAAOAuthClientSecret", d.UAAOAuthClientSecret)
      .String("SSHOAuthClient", d.SSHOAuthClient)
      .Object("OrganizationFields",
              [&](FieldReader& o) {
                // Refers into the copy `d`, not the record, so a quota read halfway is dropped
                // with it on an error. The quota's keys are lower case, unlike those around them,
                // and match what CFToJSON writes.
                auto& q = d.OrganizationFields.QuotaDefinition;
                o.String("GUID", d.OrganizationFields.GUID)
                    .String("Name", d.OrganizationFields.Name)
                    .Object("QuotaDefinition", [&](FieldReader& f) {
                      f.String("guid", q.GUID)
                          .String("name", q.Name)
                          .Int("memory_limit", q.MemoryLimit)
                          .Int("instance_memory_limit", q.InstanceMemoryLimit)
                          .Int("total_routes", q.RoutesLimit)
                          .Int("total_services", q.ServicesLimit)
                          .Bool("non_basic_services_allowed", q.NonBasicServicesAllowed)
                          .Int("app_instance_limit", q.AppInstanceLimit);
                    });
              })
      .Object("SpaceFields",
              [&](FieldReader& s) {
                s.String("GUID", d.SpaceFields.GUID)
                    .String("Name", d.SpaceFields.Name)
                    .Bool("AllowSSH", d.SpaceFields.AllowSSH);
              })
      .Bool("SSLDisabled", d.SSLDisabled)
      .Uint("AsyncTimeout", d.AsyncTimeout)
      .String("Trace", d.Trace)
      .String("ColorEnabled", d.ColorEnabled)
      .String("Locale", d.Locale);
  ReadRepos(*doc, r, d.PluginRepos);
  r.String("MinCLIVersion", d.MinCLIVersion).String("MinRecommendedCLIVersion", d.MinRecommendedCLIVersion);
  // Comes before the version test, so a member that fails to read is an error in a file of another
  // version too, and the record then stays as it was instead of being emptied.
  if (auto ok = r.Done(); !ok) return ok;
  if (d.ConfigVersion != kCFConfigVersion) {
    // Another format version: treated as a file without any values.
    *this = CFConfigData{};
    // Counts as success, so ConfigObject notes no load error and still allows writes; the next
    // full write replaces the file with one of version 3. The empty `raw` also makes a token write
    // fall back on the key map it already holds.
    return {};
  }
  d.raw = std::move(*doc);
  *this = std::move(d);
  return {};
}

// --- raw key map ---------------------------------------------------------------------------

Result<std::string> RawData::Marshal() { return WriteIndented(map); }

// The record holds just a const reference to a map owned elsewhere, so there is nothing to read
// into. The interface asks for the method, and failing tells a caller that nothing was loaded.
Status RawData::Unmarshal(const std::string&) { return Fail("the raw key map is never read"); }

}  // namespace sdk::config
