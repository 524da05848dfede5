// What every offering sub-command shares: refusing positional arguments,
// reading flags with their labels, the output mode, and the lookup of the
// version a version locator names.
#pragma once

#include <string>

#include "plugin/api/endpoint.h"
#include "plugin/cli/app.h"
#include "plugin/commands/prologue.h"
#include "plugin/models/offering.h"
#include "sdk/common/error.h"

namespace kt::commands::offering {

// Any positional argument ends the command with the bare usage error
// ("Incorrect Usage." and the command's help), before anything is sent.
sdk::Status RefuseArguments(const cli::Context& context);

// What every offering action does first: the command prologue, then the
// refusal of positional arguments.
sdk::Result<Prologue> StartCommand(const cli::Context& context);

// A reported read fails with the usage error naming the flag and its label
// when the flag has no value; a silent read yields the empty text then.
// Values come without surrounding white space; a switch reads "true" or "false".
enum class Read { Reported, Silent };
sdk::Result<std::string> ReadFlag(const cli::Context& context, const std::string& flag, const std::string& label,
                                  Read how);

// What a command needs of the looked-up offering beyond the offering itself.
enum class Need { Offering, Kind, Version };

// The offering that holds the version a locator names, as the service answered.
struct LookedUpVersion {
  models::Offering offering;

  // The first kind and the first version of that kind. Present whenever the
  // lookup was made with the matching Need.
  const models::Kind& Kind() const { return offering.Kinds.front(); }
  const models::Version& Version() const { return offering.Kinds.front().Versions.front(); }
  bool HasKind() const { return !offering.Kinds.empty(); }
  bool HasVersion() const { return HasKind() && !offering.Kinds.front().Versions.empty(); }

  bool IsDraft() const { return HasVersion() && Version().Version.find("-draft") != std::string::npos; }
  bool IsPublished() const { return HasVersion() && Version().State.Current.find("-published") != std::string::npos; }
  bool IsDeprecated() const { return HasVersion() && Version().State.Current.find("deprecated") != std::string::npos; }
};

// Looks the locator up; errors of the service come back unchanged. An answer
// without the kind or version the command needs is an error of its own.
sdk::Result<LookedUpVersion> LookupVersion(api::KantileEndpoint& client, const std::string& locator, Need need);

}  // namespace kt::commands::offering
