// A format of an offering (kind) with its versions and plans, and the
// deployments of a plan.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/models/feature.h"
#include "plugin/models/json.h"
#include "plugin/models/time.h"
#include "plugin/models/version.h"

namespace kt::models {

// The translated maps are optional, so a missing map can be told from an empty one, while a
// missing plain text and an empty one look alike.
struct Deployment {
  std::string ID;
  std::optional<I18n> LabelI18n;
  std::string Label;
  std::string Name;
  std::vector<std::string> Tags;
  Time Created;
  Time Updated;
  std::optional<I18n> ShortDescriptionI18n;
  std::string ShortDescription;
  std::optional<I18n> LongDescriptionI18n;
  std::string LongDescription;
  JSONMap Metadata;
  // The word struct names the type, since the member of the same name hides it inside this struct.
  struct State State;

  // Compares every member, lists in order: the same tags in another order make two deployments
  // unequal.
  bool operator==(const Deployment&) const = default;
};

struct Plan {
  std::string ID;
  std::optional<I18n> LabelI18n;
  std::string Label;
  std::string Name;
  std::vector<std::string> Tags;
  Time Created;
  Time Updated;
  std::optional<I18n> ShortDescriptionI18n;
  std::string ShortDescription;
  std::optional<I18n> LongDescriptionI18n;
  std::string LongDescription;
  std::vector<FeatureBullet> AdditionalFeatures;
  JSONMap Metadata;
  // Held by value, so copying a plan copies its deployments, and Deployment must be defined above.
  std::vector<Deployment> Deployments;

  bool operator==(const Plan&) const = default;
};

struct Kind {
  std::string ID;
  std::string FormatKind;
  std::string InstallKind;
  std::vector<std::string> Tags;
  Time Created;
  Time Updated;
  std::vector<FeatureBullet> AdditionalFeatures;
  std::string TargetKind;
  JSONMap Metadata;
  std::vector<struct Version> Versions;
  std::vector<Plan> Plans;

  bool operator==(const Kind&) const = default;
};

// Must follow the structs, because the inline to_json functions take them as parameters.
KT_MODELS_DECLARE_CODEC(Deployment)
KT_MODELS_DECLARE_CODEC(Plan)
KT_MODELS_DECLARE_CODEC(Kind)

}  // namespace kt::models
