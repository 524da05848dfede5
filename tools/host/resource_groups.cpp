// zoltcloud resource groups, and the look-up that `target -g` uses: the
// resource groups of the signed-in account, from the resource manager at the
// API endpoint.
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/config/token_info.h"
#include "sdk/rest/client.h"
#include "tools/host/host.h"

namespace host {

// Turns the account's resource groups into a list fetched over HTTP and prints that list as a
// table. FetchResourceGroups takes token, account and endpoint from the configuration, sends one
// GET and checks the JSON before building any model. Resource checks its arguments first, then
// opens the configuration, fetches and prints. Failures leave as exceptions, so a caller gets a
// complete list or none.
std::vector<sdk::models::ResourceGroup> FetchResourceGroups(sdk::config::ReadWriter& config) {
  const std::string token = config.IAMToken();
  const std::string account = config.CurrentAccount().GUID;
  if (token.empty() || account.empty()) throw CommandError{"Not logged in. Use 'zoltcloud login' to log in."};
  // The token becomes a header value, where a line break would end the header early. The unsigned
  // type matters: as signed chars, bytes from 0x80 up would be negative and count as below 0x20.
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7f) throw CommandError{"the stored token is damaged: log in again with 'zoltcloud login'"};
  }
  auto request = sdk::rest::GetRequest(config.APIEndpoint() + "/v2/resource_groups")
                     .Query("account_id", account)
                     .Set("Authorization", token);
  nlohmann::json answer;
  auto response = sdk::rest::NewDefaultClient()->Do(request, sdk::rest::Target::JSON(&answer));
  if (!response) throw CommandError{"Unable to list the resource groups: " + Printable(response.error().message)};
  std::vector<sdk::models::ResourceGroup> groups;
  auto resources = answer.find("resources");
  // On a JSON value that is not an object, find returns end(), so the look-up above may come
  // before this check.
  if (!answer.is_object() || resources == answer.end() || !resources->is_array()) {
    throw CommandError{"Unable to list the resource groups: the answer holds no list of resources"};
  }
  // One malformed entry fails the whole call instead of being skipped; an empty array gives an
  // empty list.
  for (const auto& g : *resources) {
    if (!g.is_object() || !g.contains("id") || !g["id"].is_string() || !g.contains("name") || !g["name"].is_string())
      throw CommandError{"Unable to list the resource groups: a group without ID or name"};
    sdk::models::ResourceGroup rg;
    rg.GUID = g["id"].get<std::string>();
    rg.Name = g["name"].get<std::string>();
    // State and default are optional: when absent or of another type, the model keeps its initial
    // value.
    if (auto s = g.find("state"); s != g.end() && s->is_string()) rg.State = s->get<std::string>();
    if (auto d = g.find("default"); d != g.end() && d->is_boolean()) rg.Default = d->get<bool>();
    groups.push_back(std::move(rg));
  }
  return groups;
}

int Resource(const Args& args) {
  if (args.empty() || args[0] != "groups") {
    throw UsageError{args.empty() ? "resource wants a sub-command: groups" : "unknown sub-command '" + args[0] + "'",
                     "resource"};
  }
  if (args.size() > 1) throw UsageError{"unexpected argument '" + args[1] + "'", "resource"};
  auto config = OpenConfig();
  auto groups = FetchResourceGroups(*config);
  std::cout << "Retrieving all resource groups under account " << config->CurrentAccount().GUID << "...\nOK\n";
  // Starts at the length of the heading "Name". With a longest name of 12 characters, the first
  // column is 12 + 3 = 15 wide.
  std::size_t nameWidth = 4;
  for (const auto& g : groups) nameWidth = std::max(nameWidth, Printable(g.Name).size());
  auto row = [&](const std::string& name, const std::string& id, const std::string& isDefault,
                 const std::string& state) {
    std::cout << std::left << std::setw(static_cast<int>(nameWidth) + 3) << name << std::setw(35) << id
              << std::setw(16) << isDefault << state << "\n";
  };
  row("Name", "ID", "Default Group", "State");
  for (const auto& g : groups) row(Printable(g.Name), Printable(g.GUID), g.Default ? "true" : "false", Printable(g.State));
  return kExitOK;
}

}  // namespace host
