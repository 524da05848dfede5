/*
 * Maps version texts to ordered behaviour levels and combines the level from the environment with
 * the one the plug-in sets for itself. SetPluginBehavior must run before the first
 * ProcessConstructor call, which fixes the effective level for the process.
 */
#include "plugin/framework/behavior.h"

#include <algorithm>

#include "sdk/common/error.h"
#include "sdk/env/env.h"

namespace kt::behavior {

namespace {
CommandBehavior gOwnLevel = CommandBehavior::Level0_1;

// The dot after the base keeps longer numbers apart: "1.5" matches "1", but "10.0" does not, since
// a 0 follows.
bool IsOrStartsWith(std::string_view v, std::string_view base) {
  return v == base || (v.size() > base.size() && v.starts_with(base) && v[base.size()] == '.');
}
}  // namespace

CommandBehavior New(std::string_view v) {
  if (IsOrStartsWith(v, "0.2") || IsOrStartsWith(v, "0.3")) return CommandBehavior::Level0_2;
  if (IsOrStartsWith(v, "0.4")) return CommandBehavior::Level0_4;
  if (IsOrStartsWith(v, "1")) return CommandBehavior::Level1_0;
  if (IsOrStartsWith(v, "2")) return CommandBehavior::Level2_0;
  return CommandBehavior::Level0_1;
}

std::string String(CommandBehavior b) {
  switch (b) {
    case CommandBehavior::Level0_1: return "0.1";
    case CommandBehavior::Level0_2: return "0.2";
    case CommandBehavior::Level0_4: return "0.4";
    case CommandBehavior::Level1_0: return "1.0";
    case CommandBehavior::Level2_0: return "2.0";
  }
  throw sdk::FatalError("invalid command behavior");
}

CommandBehavior PluginCommandBehavior() {
  CommandBehavior fromEnv = New(sdk::env::Getenv("KT_BETA_VERSION"));
  // The environment can raise the level but not lower it: "0.4" with an own level of 1.0 gives
  // 1.0.
  return std::max(fromEnv, gOwnLevel);
}

void SetPluginBehavior(CommandBehavior b) { gOwnLevel = b; }

constr NewCommandConstructor(CommandBehavior level) { return constr(level); }

const CommandConstructor& ProcessConstructor() {
  // Later changes to the own level or the variable do not reach this object, though
  // PluginCommandBehavior still sees them.
  static const constr c = NewCommandConstructor(PluginCommandBehavior());
  return c;
}

}  // namespace kt::behavior
