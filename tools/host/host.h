// Shared pieces of the development host: its exit statuses, the usage error
// it raises for a bad command line, and the configuration store it writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/config/read_writer.h"
#include "sdk/models/models.h"

namespace host {

inline constexpr int kExitOK = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// A command line the host cannot make sense of; main prints the message and
// the command's help and exits with kExitUsage.
struct UsageError {
  std::string message;
  std::string command;  // whose help to show ("" = the host's own)
};

// A failure to report on standard error with kExitError.
struct CommandError {
  std::string message;
};

using Args = std::vector<std::string>;

// The name of the host configuration's plug-in repository entry that
// `config --plugin-repo` sets and `plugin update` reads.
inline constexpr const char* kPluginRepoSetting = "production";

// The host configuration of the configuration directory; a file that cannot
// be read or written ends the command with a CommandError.
std::unique_ptr<sdk::config::ReadWriter> OpenConfig();

// Help texts of the host and its commands ("" = the host).
std::string HelpText(const std::string& command);

// Commands. Each returns the exit status or throws UsageError/CommandError.
int Login(const Args& args);
int Target(const Args& args);
int Config(const Args& args);
int Catalog(const Args& words);
int Complete(const Args& words);
int Resource(const Args& args);
// `program` is the name this program was started by (argv[0]).
int Completion(const Args& args, const std::string& program);
int Plugin(const Args& args);

// The resource groups of the signed-in account; a failure is a CommandError.
std::vector<sdk::models::ResourceGroup> FetchResourceGroups(sdk::config::ReadWriter& config);

// Text from outside (a service, a file, an argument) as it may be shown:
// every control character becomes "?".
std::string Printable(const std::string& s);

// An http(s) URL with a host and nothing that would change the request line.
bool ValidEndpoint(const std::string& url);

// Takes "--name VALUE" or "--name=VALUE" (or the short form) at args[i];
// advances i past what it used. Returns false when args[i] is another option.
bool TakeOption(const Args& args, size_t& i, const std::string& longName, const std::string& shortName,
                const std::string& command, std::string& value);

}  // namespace host
