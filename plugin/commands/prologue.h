// What every command action does first: the UI, the plugin context and the
// API client, and on the production cloud the allow-list probe.
#pragma once

#include <memory>
#include <string>

#include "plugin/api/endpoint.h"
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

// The output mode: "json" in any letter case selects JSON output.
bool IsJSONOutput(const std::string& output);

}  // namespace kt::commands
