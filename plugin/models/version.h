// A version of an offering kind and the parts it carries: configuration,
// required resources, scripts, entitlement, licences, lifecycle state and the
// last validation job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/models/json.h"
#include "plugin/models/pandex.h"
#include "plugin/models/time.h"

namespace kt::models {

// State of a validation job; the views know "valid", "invalid", "expired" and
// "in_progress".
using JobState = std::string;
// Last operation of a validation job, as the service names it.
using JobOp = std::string;

struct Configuration {
  std::string Key;
  std::string Type;
  JSON DefaultValue;  // null when absent
  std::string ValueConstraint;
  std::string Description;
  bool Required = false;
  std::vector<JSON> Options;
  bool Hidden = false;

  bool operator==(const Configuration&) const = default;
};

struct Resource {
  std::string Type;
  JSON Value;  // null when absent

  bool operator==(const Resource&) const = default;
};

struct Script {
  std::string Instructions;
  std::optional<I18n> InstructionsI18n;
  std::string Script;
  std::string ScriptPermission;
  std::string DeleteScript;
  std::string DeleteScriptPermission;
  std::string Scope;

  bool operator==(const struct Script&) const = default;
};

struct Entitlement {
  std::string ProviderName;
  std::string ProviderID;
  std::string ProductID;
  std::vector<std::string> PartNumbers;
  std::string ImageRepoName;

  bool operator==(const Entitlement&) const = default;
};

struct License {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string URL;
  std::string Description;

  bool operator==(const License&) const = default;
};

// Lifecycle state of a version or deployment.
struct State {
  std::string Current;
  std::optional<Time> CurrentEntered;
  std::string Pending;
  std::optional<Time> PendingRequested;

  bool operator==(const State&) const = default;
};

// The last validation job of a version.
struct JobInformation {
  std::optional<Time> Completed;  // key "validated"
  std::optional<Time> Requested;
  JobState State;
  JobOp LastOperation;
  JSONMap Target;

  bool operator==(const JobInformation&) const = default;
};

// Name, address, provider and images of a global-catalog entry. Kept beside a
// version in memory only; it has no JSON form.
struct PXCache {
  std::string name;
  std::string url;
  PXProvider provider;
  PXImages images;

  bool operator==(const PXCache&) const = default;
};

struct Version {
  std::string ID;
  std::string Version;
  std::string Sha;
  Time Created;
  Time Updated;
  std::vector<std::string> Tags;
  std::string RepoURL;
  std::string SourceURL;
  std::string TgzURL;
  std::vector<struct Configuration> Configuration;
  JSONMap Metadata;
  JobInformation Validation;
  std::vector<Resource> RequiredResources;
  bool SingleInstance = false;
  struct Script Install;
  std::vector<struct Script> PreInstall;
  struct Entitlement Entitlement;
  std::vector<License> Licenses;
  std::string ImageManifestURL;
  bool Deprecated = false;
  std::string PackageVersion;
  struct State State;
  // The handle of every version command; the part before its first "." names
  // the version's catalog.
  std::string VersionLocator;
  std::string ConsoleURL;
  std::optional<I18n> LongDescriptionI18n;
  std::string LongDescription;
  // Not part of the JSON form; nothing fills it.
  PXCache pxCache;

  bool operator==(const struct Version&) const = default;
};

KT_MODELS_DECLARE_CODEC(Configuration)
KT_MODELS_DECLARE_CODEC(Resource)
KT_MODELS_DECLARE_CODEC(Script)
KT_MODELS_DECLARE_CODEC(Entitlement)
KT_MODELS_DECLARE_CODEC(License)
KT_MODELS_DECLARE_CODEC(State)
KT_MODELS_DECLARE_CODEC(JobInformation)
KT_MODELS_DECLARE_CODEC(Version)

}  // namespace kt::models
