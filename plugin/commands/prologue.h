// What every command action does first: the UI, the plugin context and the
// API client, and on the production cloud the allow-list probe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/api/endpoint.h"
#include "plugin/api/validator.h"
#include "plugin/cli/app.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace kt::commands {

struct Prologue {
  std::shared_ptr<sdk::terminal::UI> ui;
  sdk::plugin::PluginContext* context = nullptr;
  api::KantileEndpoint client;
};

// Fails only when the production cloud's allow-list refuses the user.
sdk::Result<Prologue> RunPrologue(const cli::Context& context);

// Whether the configured "api-kt-endpoint" (its KT_ variable may override
// it) is global for the validator; the default validator when none is given.
bool IsGlobalEndpoint(sdk::plugin::PluginContext& plugin, const api::EndpointValidator* validator);

// The API client of a command action, over a session of the host's state as
// it is now: without the options when the configured endpoint is global
// (IsGlobalEndpoint), else with them.
api::KantileEndpoint GetKantileEndpointWithValidator(sdk::plugin::PluginContext& plugin,
                                                     const api::EndpointValidator* validator,
                                                     const std::vector<api::EndpointOpt>& opts);

// The output mode: "json" in any letter case selects JSON output.
bool IsJSONOutput(const std::string& output);

}  // namespace kt::commands
