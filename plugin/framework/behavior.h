// Behaviour levels: a switch by which the plug-in exposes an older or a newer
// command set.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kt::behavior {

enum class CommandBehavior : int {
  Level0_1 = 0,
  Level0_2 = 1,
  Level0_4 = 2,
  Level1_0 = 3,
  Level2_0 = 4,
};

// The level a version text selects ("0.3.7" -> 0.2, "1.5" -> 1.0, "0.20" -> 0.1).
CommandBehavior New(std::string_view version);
// "0.1", "0.2", "0.4", "1.0", "2.0"; any other value is fatal ("invalid command behavior").
std::string String(CommandBehavior b);
// The larger of KT_BETA_VERSION's level and the plug-in's own level.
CommandBehavior PluginCommandBehavior();
// The plug-in's own level (set from the plug-in version at start-up).
void SetPluginBehavior(CommandBehavior b);

class CommandConstructor {
 public:
  virtual ~CommandConstructor() = default;
  virtual CommandBehavior Behavior() const = 0;
  virtual bool HasFeatureFlag(const std::string& name) const = 0;
};

// The one implementation: a level and a (here always empty) set of feature flags.
class constr : public CommandConstructor {
 public:
  explicit constr(CommandBehavior level) : level_(level) {}
  CommandBehavior Behavior() const override { return level_; }
  bool HasFeatureFlag(const std::string& name) const override { return features_.count(name) > 0; }

 private:
  CommandBehavior level_;
  std::set<std::string> features_;
};

constr NewCommandConstructor(CommandBehavior level);
// The process-wide constructor, made once with the effective level.
const CommandConstructor& ProcessConstructor();

}  // namespace kt::behavior
