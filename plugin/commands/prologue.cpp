#include "plugin/commands/prologue.h"

#include <algorithm>
#include <cctype>

#include "plugin/api/endpoint_factory.h"
#include "plugin/framework/cliutils.h"
#include "sdk/common/text.h"

namespace kt::commands {

sdk::Result<Prologue> RunPrologue(const cli::Context& context) {
  auto runner = cliutils::Runner(context);
  Prologue p{runner.GetUI(), &runner.GetPluginContext(), api::GetKantileEndpointWithValidator(context, nullptr, {})};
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
