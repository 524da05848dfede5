// The plug-in's own key/value settings in "config.json" of its directory.
// Loaded once on first use (a missing file is created holding {}); every Set
// and Erase saves the whole file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/common/error.h"

namespace sdk::plugin {

// A stored value that a typed getter does not accept. Carried in
// Error::detail of an error of kind kPluginConfigInvalidTypeErrorKind.
struct PluginConfigInvalidTypeError {
  std::string Key;
  std::string ExpectedType;
  nlohmann::json Value;
  // "plugin config: invalid type of value for key '<key>', expected type
  // <type>, but got <type name of the value>"
  std::string Message() const;
};
inline constexpr std::string_view kPluginConfigInvalidTypeErrorKind = "plugin.PluginConfigInvalidTypeError";
const PluginConfigInvalidTypeError* AsPluginConfigInvalidTypeError(const Error& e);

// Type name of a stored value as the error texts give it: "bool", "float64",
// "string", "[]interface {}", "map[string]interface {}".
std::string TypeName(const nlohmann::json& v);

// A typed getter's answer: the value, or the default together with the error.
template <class T>
struct Typed {
  T value{};
  std::optional<Error> error;
  bool ok() const { return !error.has_value(); }
};

class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  // Removes the key (no error when absent) and saves the file.
  virtual Status Erase(const std::string& key) = 0;
  virtual bool Exists(const std::string& key) = 0;
  // A key whose value is null counts as absent.
  virtual std::optional<nlohmann::json> Get(const std::string& key) = 0;
  virtual Typed<bool> GetBool(const std::string& key) = 0;
  virtual Typed<bool> GetBoolWithDefault(const std::string& key, bool def) = 0;
  virtual Typed<double> GetFloat(const std::string& key) = 0;
  virtual Typed<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  virtual Typed<double> GetFloatWithDefault(const std::string& key, double def) = 0;
  virtual Typed<int64_t> GetInt(const std::string& key) = 0;
  virtual Typed<std::vector<int64_t>> GetIntSlice(const std::string& key) = 0;
  virtual Typed<int64_t> GetIntWithDefault(const std::string& key, int64_t def) = 0;
  virtual Typed<std::string> GetString(const std::string& key) = 0;
  // A nested object as stored (a copy of it).
  virtual Typed<nlohmann::json> GetStringMap(const std::string& key) = 0;
  virtual Typed<std::map<std::string, std::string>> GetStringMapString(const std::string& key) = 0;
  virtual Typed<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  virtual Typed<std::string> GetStringWithDefault(const std::string& key, const std::string& def) = 0;
  virtual nlohmann::json GetWithDefault(const std::string& key, const nlohmann::json& def) = 0;
  // Stores the value and saves the file. A failed save keeps the change in
  // memory and returns "Unable to save plugin config: ...".
  virtual Status Set(const std::string& key, const nlohmann::json& value) = 0;
};

// Conversions of the typed getters, usable on any stored value.
std::optional<std::string> ToString(const nlohmann::json& v);
std::optional<bool> ToBool(const nlohmann::json& v);
std::optional<int64_t> ToInt(const nlohmann::json& v);
std::optional<double> ToFloat(const nlohmann::json& v);

class pluginConfig;
// The store of one file; reads nothing yet. A file that cannot be read or
// decoded stops the run (FatalError with the failure's text) at first use.
std::unique_ptr<pluginConfig> loadPluginConfigFromPath(const std::string& path);

class pluginConfig final : public PluginConfig {
 public:
  explicit pluginConfig(std::string path);
  ~pluginConfig() override;

  Status Erase(const std::string& key) override;
  bool Exists(const std::string& key) override;
  std::optional<nlohmann::json> Get(const std::string& key) override;
  Typed<bool> GetBool(const std::string& key) override;
  Typed<bool> GetBoolWithDefault(const std::string& key, bool def) override;
  Typed<double> GetFloat(const std::string& key) override;
  Typed<std::vector<double>> GetFloatSlice(const std::string& key) override;
  Typed<double> GetFloatWithDefault(const std::string& key, double def) override;
  Typed<int64_t> GetInt(const std::string& key) override;
  Typed<std::vector<int64_t>> GetIntSlice(const std::string& key) override;
  Typed<int64_t> GetIntWithDefault(const std::string& key, int64_t def) override;
  Typed<std::string> GetString(const std::string& key) override;
  Typed<nlohmann::json> GetStringMap(const std::string& key) override;
  Typed<std::map<std::string, std::string>> GetStringMapString(const std::string& key) override;
  Typed<std::vector<std::string>> GetStringSlice(const std::string& key) override;
  Typed<std::string> GetStringWithDefault(const std::string& key, const std::string& def) override;
  nlohmann::json GetWithDefault(const std::string& key, const nlohmann::json& def) override;
  Status Set(const std::string& key, const nlohmann::json& value) override;

  // A list as stored (outside the interface).
  Typed<nlohmann::json> GetSlice(const std::string& key);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace sdk::plugin
