/*
 * Builds what a command action works with: the UI, the plugin context and an API client over a
 * fresh session. RunPrologue takes the first two from the command's runner and has the client made
 * by GetKantileEndpointWithValidator, which consults IsGlobalEndpoint to decide whether the
 * endpoint options apply. On one cloud name the new client is also asked whether the user is
 * allowed in before the action may go on.
 */
#include "plugin/commands/prologue.h"

#include <algorithm>
#include <cctype>

#include "plugin/api/session.h"
#include "plugin/framework/cliutils.h"
#include "sdk/common/text.h"

namespace kt::commands {

bool IsGlobalEndpoint(sdk::plugin::PluginContext& plugin, const api::EndpointValidator* validator) {
  const api::EndpointValidator& v = validator != nullptr ? *validator : api::DefaultEndpointValidator();
  return v.IsGlobal(cliutils::GetConfigWithDefault("api-kt-endpoint", "", plugin.GetPluginConfig()));
}

api::KantileEndpoint GetKantileEndpointWithValidator(sdk::plugin::PluginContext& plugin,
                                                     const api::EndpointValidator* validator,
                                                     const std::vector<api::EndpointOpt>& opts) {
  const bool global = IsGlobalEndpoint(plugin, validator);
  api::Session session = api::NewSession(plugin, cliutils::GetResourceTimeout());
  // The options are dropped here even when the caller passed some; a global endpoint runs on the
  // session alone.
  if (global) return api::KantileEndpoint(std::move(session));
  return api::KantileEndpoint(std::move(session), opts);
}

sdk::Result<Prologue> RunPrologue(const cli::Context& context) {
  auto runner = cliutils::Runner(context);
  auto ui = runner.GetUI();
  auto& plugin = runner.GetPluginContext();
  // The context is kept as a plain pointer, so a Prologue does not own it and must not outlive it.
  Prologue p{std::move(ui), &plugin, GetKantileEndpointWithValidator(plugin, nullptr, {})};
  // The cloud name is tested first, so on any other cloud the allow-list call is not made.
  if (p.context->CloudName() == "halvane" && !p.client.IsWhitelisted()) {
    // Fixed English text, deliberately not translated.
    return sdk::Fail(
        "you do not have authorization to access the production Kantile service. Contact Tam Osric or Wen Farrody "
        "to request access");
  }
  return p;
}

bool IsJSONOutput(const std::string& output) {
  return sdk::AsciiLower(output) == "json";
}

}  // namespace kt::commands
