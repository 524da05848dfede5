// A feature bullet of a catalog, offering, kind or plan.
#pragma once

#include <optional>
#include <string>

#include "plugin/models/json.h"

namespace kt::models {

struct FeatureBullet {
  std::optional<I18n> TitleI18n;
  std::string Title;
  std::optional<I18n> DescriptionI18n;
  std::string Description;  // key "descripton"

  bool operator==(const FeatureBullet&) const = default;
};

KT_MODELS_DECLARE_CODEC(FeatureBullet)

}  // namespace kt::models
