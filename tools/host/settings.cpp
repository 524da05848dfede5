// zoltcloud target and zoltcloud config: small edits of the host configuration.
#include <array>
#include <iostream>
#include <string>

#include "sdk/models/models.h"
#include "tools/host/host.h"

namespace host {

namespace {

// Shows and edits the host configuration, for the targeted resource group and for locale, trace,
// colour and plug-in repository. Target and Config share one pattern: read the options, reject bad
// values, write through the setters, then read the configuration back and print it. Run without
// options, both only print. The table here lists the locale names that Config accepts, compared
// exactly.
constexpr std::array<const char*, 10> kLocales = {"de_DE", "en_US", "es_ES", "fr_FR", "it_IT",
                                                  "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

// True for a byte below 0x20 or for 0x7f, so tabs and line breaks count while UTF-8 bytes from
// 0x80 up do not. An empty string gives false, which is why callers test for emptiness separately.
bool HasControl(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::string OrNone(const std::string& s) { return s.empty() ? "(not set)" : s; }

}  // namespace

int Target(const Args& args) {
  std::string group;
  bool haveGroup = false;
  // The loop has no increment of its own: TakeOption gets the index by reference and has to move
  // it past what it consumed.
  for (size_t i = 0; i < args.size();) {
    if (TakeOption(args, i, "--resource-group", "-g", "target", group)) {
      haveGroup = true;
      continue;
    }
    throw UsageError{"unexpected argument '" + args[i] + "'", "target"};
  }
  auto config = OpenConfig();
  if (haveGroup) {
    if (group.empty() || HasControl(group)) throw UsageError{"the resource group must be a non-empty name or ID", "target"};
    if (config->IAMToken().empty()) throw CommandError{"Not logged in. Use 'zoltcloud login' to log in."};
    // The group must exist in the account: its ID or, failing that, its name.
    auto groups = FetchResourceGroups(*config);
    // Points into the vector above, which must stay alive and unchanged until SetResourceGroup has
    // run.
    const sdk::models::ResourceGroup* chosen = nullptr;
    // IDs are tried over the whole list before any name. If one group is named "b2" and another
    // has the ID "b2", `-g b2` picks the second, whatever their order.
    for (const auto& g : groups)
      if (g.GUID == group) chosen = &g;
    // Among groups of the same name, the first one listed wins.
    for (const auto& g : groups)
      if (!chosen && g.Name == group) chosen = &g;
    if (!chosen) {
      throw CommandError{"Resource group '" + group +
                         "' was not found in the account. Use 'zoltcloud resource groups' to list the groups."};
    }
    config->SetResourceGroup(*chosen);
  }
  auto account = config->CurrentAccount();
  auto rg = config->CurrentResourceGroup();
  std::cout << "API endpoint:   " << OrNone(config->APIEndpoint()) << "\n"
            << "Account:        " << OrNone(account.GUID) << "\n"
            << "Resource group: " << OrNone(rg.Name) << "\n";
  return kExitOK;
}

// All values are checked before the configuration is opened, so one bad option leaves every
// setting as it was, even when the others were valid.
int Config(const Args& args) {
  std::string locale, trace, color, repo;
  bool haveLocale = false, haveTrace = false, haveColor = false, haveRepo = false;
  for (size_t i = 0; i < args.size();) {
    if (TakeOption(args, i, "--locale", "", "config", locale)) {
      haveLocale = true;
    } else if (TakeOption(args, i, "--plugin-repo", "", "config", repo)) {
      haveRepo = true;
    } else if (TakeOption(args, i, "--trace", "", "config", trace)) {
      haveTrace = true;
    } else if (TakeOption(args, i, "--color", "", "config", color)) {
      haveColor = true;
    } else {
      throw UsageError{"unexpected argument '" + args[i] + "'", "config"};
    }
  }
  // CLEAR, in capitals only, skips the table check and is stored below as an empty string.
  if (haveLocale && locale != "CLEAR") {
    bool known = false;
    for (const char* l : kLocales) known = known || locale == l;
    if (!known) throw UsageError{"unsupported locale '" + locale + "'", "config"};
  }
  if (haveTrace && (trace.empty() || HasControl(trace))) {
    throw UsageError{"--trace wants true, false or a file path", "config"};
  }
  if (haveColor && color != "true" && color != "false" && color != "CLEAR")
    throw UsageError{"--color wants true, false or CLEAR", "config"};
  if (haveRepo && repo != "CLEAR") {
    while (repo.size() > 1 && repo.back() == '/') repo.pop_back();
    if (!ValidEndpoint(repo)) throw UsageError{"--plugin-repo wants an http:// or https:// URL or CLEAR", "config"};
  }

  auto config = OpenConfig();
  if (haveLocale) config->SetLocale(locale == "CLEAR" ? "" : locale);
  if (haveTrace) config->SetTrace(trace);
  if (haveColor) config->SetColorEnabled(color == "CLEAR" ? "" : color);
  if (haveRepo) {
    // The old entry is removed in both cases: CLEAR stops there, while a URL is then set under the
    // same name.
    config->UnsetPluginRepo(kPluginRepoSetting);
    if (repo != "CLEAR") config->SetPluginRepo(sdk::models::PluginRepo{kPluginRepoSetting, repo});
  }
  auto pluginRepo = config->PluginRepo(kPluginRepoSetting);
  std::cout << "Locale: " << OrNone(config->Locale()) << "\n"
            << "Trace:  " << OrNone(config->Trace()) << "\n"
            << "Color:  " << OrNone(config->ColorEnabled()) << "\n";
  if (pluginRepo) std::cout << "Plug-in repository: " << Printable(pluginRepo->URL) << "\n";
  // OK confirms a change; a call that only shows the settings ends without it.
  if (haveLocale || haveTrace || haveColor || haveRepo) std::cout << "OK\n";
  return kExitOK;
}

}  // namespace host
