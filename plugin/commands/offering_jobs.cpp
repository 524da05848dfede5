// offering validate, preinstall and their status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "deploy_settings.h"
#include "plugin/api/escape.h"
#include "plugin/commands/offering_actions.h"
#include "plugin/commands/offering_jobs.h"
#include "plugin/commands/offering_rules.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"
#include "plugin/views/job_views.h"
#include "sdk/terminal/color.h"

namespace kt::commands {

using offering::Read;
using offering::ReadFlag;

namespace offering {

namespace {

// Reads a regular file of at most kMaxOverrideFileBytes. Anything else (a
// missing file, a directory, a pipe that would block, a device without end)
// is refused rather than waited on.
sdk::Result<std::string> ReadOverrideFile(const std::string& path) {
  // O_NONBLOCK makes opening a pipe without a writer return at once; otherwise the open itself
  // would wait, before fstat could reject the pipe. O_CLOEXEC keeps the descriptor from leaking
  // into programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errors::ErrUnableToReadFile());
  // Closes the descriptor on every return below, including the error paths and the size refusals.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // The test looks at the open descriptor and not at the path, so the file examined is the file
  // read, even if the path is replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(errors::ErrUnableToReadFile());
  auto tooLarge = [] {
    return sdk::Fail(i18n::T("The override values file is too large: at most {{.Limit}} bytes are accepted.",
                             {{"Limit", std::to_string(kMaxOverrideFileBytes)}}));
  };
  // Refuses an oversized file before reading any of it. The limit itself is accepted: 1 << 20 is
  // 1048576, so a file of 1048576 bytes passes and one of 1048577 does not.
  if (st.st_size > static_cast<off_t>(kMaxOverrideFileBytes)) return tooLarge();
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so nothing is lost by trying again.
      if (errno == EINTR) continue;
      return std::unexpected(errors::ErrUnableToReadFile());
    }
    if (n == 0) break;
    // The file may have grown since it was measured.
    if (text.size() + static_cast<std::size_t>(n) > kMaxOverrideFileBytes) return tooLarge();
    // The length is passed because the buffer has no terminating zero, and a zero byte inside the
    // file must not cut the text short.
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

// The shape of the text decides: {"a":1} is parsed as it stands, "values.json" is opened as a
// file, and "values.yaml" is refused without touching the file system. The suffix test is
// case-sensitive, so "values.JSON" is refused too.
sdk::Result<models::JSONMap> ReadOverrideValues(const std::string& text) {
  std::string document;
  if (text.starts_with('{') && text.ends_with('}')) {
    document = text;
  } else if (text.ends_with(".json") || text.ends_with(".txt")) {
    auto content = ReadOverrideFile(text);
    if (!content) return std::unexpected(content.error());
    document = std::move(*content);
  } else {
    return std::unexpected(errors::ErrInvalidInput());
  }
  auto parsed = models::ParseJSON(document);
  // Valid JSON that is not an object, such as [1,2], gets the same error as malformed text,
  // because override values need keys.
  if (!parsed || !parsed->is_object()) return std::unexpected(errors::ErrUnableToParseJSON());
  models::JSONMap values;
  // The values are moved out of the parsed document, which must not be used after this loop.
  for (auto& [key, value] : parsed->items()) values[key] = std::move(value);
  return values;
}

std::string WorkspaceActivityURL(const std::string& workspaceID) {
  return fmt::format("{}/rillwork/workspaces/{}/activity", deploy::kTestConsoleURL, api::EscapeValue(workspaceID));
}

}  // namespace offering

namespace {

// Tells validate and preinstall whether to read the cluster and namespace flags. The comparison is
// exact, and for any other target kind those flags are not read at all.
bool NeedsCluster(const models::Kind& kind) { return kind.TargetKind == "ocx" || kind.TargetKind == "kbx"; }

const char* kClusterAndNamespaceRequired =
    "The cluster ID and namespace flags are required. Use \"zoltcloud kuvo clusters\" to find the ID of the cluster. "
    "You can choose a new or existing namespace.";

}  // namespace

// Collects and checks everything before the single ValidateOffering call, so a failed lookup, a
// denied permission, a missing resource group, a bad override text or a missing cluster flag ends
// the command with no validation requested.
sdk::Status offeringValidate(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto locator = ReadFlag(context, "version-locator", l.VersionLocator, Read::Silent);
  auto overrides = ReadFlag(context, "override-values", l.OverrideValues, Read::Silent);
  if (locator->empty()) return std::unexpected(errors::ErrVersionLocatorRequired());

  // Need::Kind is enough because only found->Kind() and the offering's label are read later; an
  // answer without versions is accepted.
  auto found = offering::LookupVersion(p->client, *locator, offering::Need::Kind);
  if (!found) return std::unexpected(found.error());

  auto workspaceName = ReadFlag(context, "workspace-name", l.WorkspaceName, Read::Silent);
  auto workspaceTags = ReadFlag(context, "workspace-tags", l.WorkspaceTags, Read::Silent);
  // A missing tag list becomes the single tag "cli-validate"; the default must be set before the
  // list is split on commas below.
  if (workspaceTags->empty()) *workspaceTags = "cli-validate";

  // The text before the first dot names the catalog: "cat1.ver2" gives "cat1". Without a dot, find
  // returns npos and substr keeps the whole locator.
  const std::string catalogPart = locator->substr(0, locator->find('.'));
  auto catalogContext = p->client.GetCatalogContext(catalogPart);
  if (!catalogContext) return std::unexpected(catalogContext.error());
  if (!catalogContext->CanCreateWorkspace) return std::unexpected(errors::ErrNoPermissionCreateWorkspace());

  models::OfferingRequestBody body;
  body.Region = "us-south";
  body.Rillwork.Name = *workspaceName;
  body.Rillwork.Tags = cliutils::SplitOnCommas(*workspaceTags);

  // The test must come before CurrentResourceGroup is read, since the request takes its group ID
  // from there.
  if (!p->context->HasTargetedResourceGroup()) return std::unexpected(errors::ErrResourceGroupRequired());
  body.Rillwork.ResourceGroupID = p->context->CurrentResourceGroup().GUID;

  if (!overrides->empty()) {
    // Parsing happens here and not in the service, so an unreadable file or broken JSON is
    // reported before the request is sent.
    auto values = offering::ReadOverrideValues(*overrides);
    if (!values) return std::unexpected(values.error());
    body.OverrideValues = std::move(*values);
  }

  if (NeedsCluster(found->Kind())) {
    auto cluster = ReadFlag(context, "cluster", l.ClusterID, Read::Silent);
    auto ns = ReadFlag(context, "namespace", l.NamespaceLabel, Read::Reported);
    if (!ns) return std::unexpected(ns.error());
    // A missing namespace has already ended the command with its own flag error, so a missing
    // cluster, which the silent read turned into empty text, is what typically leads to this
    // combined message.
    if (cluster->empty() || ns->empty())
      return sdk::Fail(cliutils::IncorrectUsageError(context, kClusterAndNamespaceRequired));
    body.ClusterID = *cluster;
    body.Namespace = *ns;
  }

  p->ui->Say(i18n::T("Validating installation of {{.Offering}}...",
                     {{"Offering", sdk::terminal::EntityNameColor(found->offering.Label)}}));
  auto target = p->client.ValidateOffering(*locator, body);
  if (!target) return std::unexpected(target.error());
  p->ui->Ok();
  if (cliutils::IsProd(*p->context)) {
    // Fixed English text, deliberately not translated.
    p->ui->Say(fmt::format("Validation request accepted. You can follow the installation progress here: {}.",
                           target->WorkspaceID));
  } else {
    p->ui->Say(i18n::T(
        "Validation request accepted. You can follow the installation progress here: {{.URL}}",
        {{"URL", sdk::terminal::HighlightCommand(offering::WorkspaceActivityURL(target->WorkspaceID))}}));
  }
  return {};
}

sdk::Status offeringValidateStatus(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  auto locator = ReadFlag(context, "version-locator", flags::SharedLabels().VersionLocator, Read::Silent);
  if (locator->empty()) return std::unexpected(errors::ErrVersionLocatorRequired());
  auto status = p->client.ValidateStatus(*locator);
  if (!status) return std::unexpected(status.error());
  // The status is fetched before the output mode is looked at, so a service failure is reported
  // the same way in both modes.
  if (IsJSONOutput(context.Value("output"))) {
    cliutils::WriteJSON(context, models::ToJSON(*status));
    return {};
  }
  views::PrintValidateStatus(*p->ui, *status);
  return {};
}

sdk::Status offeringPreinstall(cli::Context& context) {
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto locator = ReadFlag(context, "version-locator", l.VersionLocator, Read::Reported);
  if (!locator) return std::unexpected(locator.error());
  // The lookup serves only to learn the target kind; the preinstall request itself names the
  // version by its locator.
  auto found = offering::LookupVersion(p->client, *locator, offering::Need::Kind);
  if (!found) return std::unexpected(found.error());

  // For a target kind that needs no cluster, this body is sent with nothing filled in.
  models::OfferingRequestBody body;
  if (NeedsCluster(found->Kind())) {
    auto cluster = ReadFlag(context, "cluster", l.ClusterID, Read::Silent);
    auto ns = ReadFlag(context, "namespace", l.NamespaceLabel, Read::Reported);
    if (!ns) return std::unexpected(ns.error());
    body.ClusterID = *cluster;
    body.Namespace = *ns;
  }
  p->ui->Say(i18n::T("Running preinstall"));
  if (auto s = p->client.PreinstallOffering(*locator, body); !s) return s;
  p->ui->Ok();
  // Fixed English text, deliberately not translated.
  p->ui->Say("Preinstall request successful. This pre-install script will take 2-3 minutes to run.");
  return {};
}

sdk::Status offeringPreinstallStatus(cli::Context& context) {
  const bool json = IsJSONOutput(context.Value("output"));
  auto p = offering::StartCommand(context);
  if (!p) return std::unexpected(p.error());
  const auto& l = flags::SharedLabels();
  auto locator = ReadFlag(context, "version-locator", l.VersionLocator, Read::Reported);
  if (!locator) return std::unexpected(locator.error());
  // No lookup is made here, so the target kind is unknown and the namespace is required whatever
  // the kind is. A missing cluster is passed on as empty text.
  auto cluster = ReadFlag(context, "cluster", l.ClusterID, Read::Silent);
  auto ns = ReadFlag(context, "namespace", l.NamespaceLabel, Read::Reported);
  if (!ns) return std::unexpected(ns.error());
  auto status = p->client.GetPreinstallStatus(*locator, *cluster, *ns);
  if (!status) return std::unexpected(status.error());
  if (json) {
    cliutils::WriteJSON(context, models::ToJSON(*status));
    return {};
  }
  views::PrintPreinstallStatus(*p->ui, *status);
  return {};
}

}  // namespace kt::commands
