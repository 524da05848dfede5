// offering validate, validate-status, preinstall and preinstall-status
// through the development host against the emulator.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "offering_fixture.h"

namespace e2e {
namespace {

const std::string kValidatePath = "/validation/install";
const std::string kInvalidInput =
    "Invalid input. For a list of required parameters, see documentation for the catalog entry model.";
// Expected when validate gets a namespace but no cluster. The opposite gap, a cluster without a
// namespace, gives the ordinary message about the --namespace flag instead.
const std::string kClusterMessage =
    "Incorrect Usage. The cluster ID and namespace flags are required. Use \"zoltcloud kuvo clusters\" to find the "
    "ID of the cluster. You can choose a new or existing namespace.";

// Binary mode keeps the bytes exactly as given. The stream closes on return, so a command started
// afterwards reads the complete file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(OfferingJobs, ValidateSendsTheWholeRequestForAClusterKind) {
  LoggedHost h;
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  auto r = h.Catalog({"offering", "validate", "--vl", vl, "--cluster", "c1", "--namespace", "ns1", "--workspace-name",
                     "ws", "--workspace-tags", "a, b,,c", "--override-values", "{\"replicas\": 2}"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = OutLines(r.out);
  // Guards the three index accesses that follow.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "Validating installation of nginx-ingress...");
  EXPECT_EQ(lines[1], "OK");
  // A production-like endpoint: the bare workspace ID.
  const std::string prefix = "Validation request accepted. You can follow the installation progress here: ";
  ASSERT_TRUE(lines[2].starts_with(prefix)) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(".")) << lines[2];
  // Cuts out what lies between the prefix and the closing full stop; the extra 1 drops that stop.
  // A line ending in "here: us-south.workspace.ws.x." yields "us-south.workspace.ws.x". The
  // assertion on the prefix above must hold first, or the offsets would mean nothing.
  const std::string workspace = lines[2].substr(prefix.size(), lines[2].size() - prefix.size() - 1);
  EXPECT_TRUE(workspace.starts_with("us-south.workspace.ws.")) << workspace;

  JSON body = h.LastChange().body;
  EXPECT_EQ(h.LastChange().request, "POST /api/v1-beta/versions/" + vl + kValidatePath);
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(body["region"], "us-south");
  EXPECT_EQ(body["cluster_id"], "c1");
  EXPECT_EQ(body["namespace"], "ns1");
  // The flag's text is parsed and sent as a JSON object, not as a string, so replicas arrives as
  // the number 2.
  EXPECT_EQ(body["override_values"], JSON({{"replicas", 2}}));
  EXPECT_EQ(body["rillwork"]["name"], "ws");
  // Tags are split at commas and nothing more: "a, b,,c" keeps the blank before b and the empty
  // entry between the two commas.
  EXPECT_EQ(body["rillwork"]["tags"], JSON({"a", " b", "", "c"}));
  EXPECT_EQ(body["rillwork"]["resource_group_id"], kGroup);

  // The status moves from in progress to valid.
  r = h.Catalog({"offering", "validate-status", "--vl", vl});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The first column is as wide as its longest cell plus three blanks: "In Progress" has 11
  // characters, so "State" is padded to 14.
  EXPECT_EQ(OutLines(r.out), (std::vector<std::string>{"State         Time", "In Progress", ""})) << r.out;
  std::string state;
  // At most five reads, so a job that never becomes valid fails the check below instead of hanging
  // the test.
  for (int i = 0; i < 5 && state != "valid"; ++i) {
    r = h.Catalog({"offering", "validate-status", "--vl", vl, "--output", "json"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    state = JSON::parse(r.out, nullptr, false).value("state", "");
  }
  EXPECT_EQ(state, "valid") << r.out;
  // Here r still holds the last JSON answer. An OK line in it would break programs that parse the
  // output.
  EXPECT_FALSE(Has(r.out, "OK"));
  r = h.Catalog({"offering", "validate-status", "--vl", vl});
  ASSERT_EQ(r.status, 0) << Describe(r);
  lines = OutLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // With "Valid" as the cell the column shrinks, but at least three blanks must still separate it
  // from the time.
  EXPECT_TRUE(lines[1].starts_with("Valid   ")) << r.out;
  EXPECT_TRUE(lines[1].ends_with("Z") || Has(lines[1], "+") || Has(lines[1], "-")) << r.out;
}

// Against a test endpoint the completion message points at the workspace's
// activity in the test console, highlighted.
TEST(OfferingJobs, ValidateOnATestEndpointShowsTheActivityAddress) {
  LoggedHost h;
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0");
  const std::string config = h->ConfigHome() + "/config.json";
  JSON doc = h->ConfigFile();
  // The stored address makes the command word its message for a test endpoint, while
  // KANTILE_ENDPOINT in the call below still directs it to the running host's endpoint.
  doc["APIEndpoint"] = "https://api.test.cloud.zolt.com";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // command starts.
  std::ofstream(config) << doc.dump(2);
  auto r = h.Catalog({"offering", "validate", "--vl", vl, "--workspace-name", "ws"},
                     {{"KANTILE_ENDPOINT", h->Endpoint()}, {"ZOLTCLOUD_COLOR", "true"}});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The escape sequence for bold bright yellow must sit directly before the address. The check
  // stops after "ws." because the rest of the workspace ID is not known in advance.
  EXPECT_TRUE(Has(r.out, "Validation request accepted. You can follow the installation progress here: "
                         "\x1b[93;1mhttps://test.cloud.zolt.com/rillwork/workspaces/us-south.workspace.ws."))
      << r.out;
  // The reset follows "/activity" at once and then the line ends, so this form has no closing full
  // stop, unlike the one with the bare workspace ID.
  EXPECT_TRUE(Has(r.out, "/activity\x1b[0m\n")) << r.out;
}

TEST(OfferingJobs, ValidateWithoutClusterKindIgnoresClusterFlags) {
  LoggedHost h;
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0");
  // Complete cluster flags are given on purpose: they must be dropped without an error for a
  // version that is not of a cluster kind.
  auto r = h.Catalog({"offering", "validate", "--vl", vl, "--cluster", "c1", "--namespace", "ns1",
                     "--override-values", "{}"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON body = h.LastChange().body;
  EXPECT_EQ(h.LastChange().request, "POST /api/v1-beta/versions/" + vl + kValidatePath);
  ASSERT_TRUE(body.is_object());
  // contains() is used because indexing a missing key of a non-const JSON object would add it as
  // null.
  EXPECT_FALSE(body.contains("cluster_id")) << body.dump();
  EXPECT_FALSE(body.contains("namespace")) << body.dump();
  // An empty object counts as no override values, so "{}" leaves the field out of the request.
  EXPECT_FALSE(body.contains("override_values")) << body.dump();
  // Without --workspace-tags the request carries this one default tag.
  EXPECT_EQ(body["rillwork"]["tags"], JSON({"cli-validate"}));
}

TEST(OfferingJobs, ValidateReadsOverrideFiles) {
  LoggedHost h;
  auto s = h.Session();
  // One version each: a version being validated refuses a second validation.
  const std::pair<const char*, std::string> files[] = {
      {"values.json", s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0")},
      {"values.txt", s.Locator("Dev Catalog", "ubuntu-hardened", "22.4.1")},
  };
  for (const auto& [name, vl] : files) {
    const std::string path = h->TempPath(name);
    // The blanks around the object and the final newline must be tolerated, and the nested object
    // must arrive with its structure intact.
    WriteFile(path, " {\"region\": \"eu\", \"size\": {\"disk\": 10}} \n");
    auto r = h.Catalog({"offering", "validate", "--vl", vl, "--override-values", path});
    ASSERT_EQ(r.status, 0) << name << Describe(r);
    EXPECT_EQ(h.LastChange().body["override_values"], JSON({{"region", "eu"}, {"size", {{"disk", 10}}}})) << name;
  }
}

// Every bad override value ends the command before the validation is asked for.
TEST(OfferingJobs, BadOverrideValuesSendNoValidation) {
  LoggedHost h;
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "vpc-landing-zone", "2.1.0");
  // The contents are valid JSON, so the upper-case ending alone causes the refusal: the value is
  // not taken for a file name.
  WriteFile(h->TempPath("upper.JSON"), "{}");
  WriteFile(h->TempPath("text.json"), "replicas: 2");
  WriteFile(h->TempPath("array.json"), "[1, 2]");
  // The brackets balance, but the nesting is 100,000 deep. It must come back as a parse error and
  // not exhaust the stack.
  WriteFile(h->TempPath("deep.json"), std::string(100000, '[') + std::string(100000, ']'));
  // 10 << 20 is 10,485,760 characters, about ten times the accepted 1,048,576 bytes. The JSON is
  // otherwise well formed, so size is the reason for the refusal.
  WriteFile(h->TempPath("big.json"), "{\"v\": \"" + std::string(10 << 20, 'x') + "\"}");
  WriteFile(h->TempPath("unreadable.json"), "{}");
  chmod(h->TempPath("unreadable.json").c_str(), 0);
  mkdir(h->TempPath("folder.json").c_str(), 0700);
  // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
  // command has to turn it down without waiting, or this test would hang.
  mkfifo(h->TempPath("pipe.json").c_str(), 0600);
  struct Case {
    std::string value, error;
  };
  // The expected error shows how far a value got. "{\"a\": 1" lacks the closing brace and is not
  // recognised as input at all, while "{\"a\": }" has both braces and fails in the parser. A name
  // ending in .json is treated as a file even when no such file exists, and a parsed value must be
  // an object, so an array is refused.
  std::vector<Case> cases = {
      {h->TempPath("upper.JSON"), kInvalidInput},
      {"replicas=2", kInvalidInput},
      {"{\"a\": 1", kInvalidInput},
      {h->TempPath("missing.json"), "Unable to read the file"},
      {h->TempPath("folder.json"), "Unable to read the file"},
      {h->TempPath("pipe.json"), "Unable to read the file"},
      {h->TempPath("text.json"), "Unable to parse JSON"},
      {h->TempPath("array.json"), "Unable to parse JSON"},
      {h->TempPath("deep.json"), "Unable to parse JSON"},
      {"{\"a\": }", "Unable to parse JSON"},
      {h->TempPath("big.json"), "The override values file is too large: at most 1048576 bytes are accepted."},
  };
  // Root reads files whatever their permissions.
  if (geteuid() != 0) cases.push_back({h->TempPath("unreadable.json"), "Unable to read the file"});
  for (const auto& c : cases) {
    auto r = h.Catalog({"offering", "validate", "--vl", vl, "--override-values", c.value});
    EXPECT_EQ(r.status, 1) << c.value.substr(0, 80) << Describe(r);
    EXPECT_TRUE(Has(r.err, c.error)) << c.value.substr(0, 80) << Describe(r);
    // The progress line must not appear either, since the values are read before the command
    // announces the validation.
    EXPECT_FALSE(Has(r.out, "Validating")) << r.out;
    EXPECT_TRUE(h.Changes().empty()) << c.value.substr(0, 80);
  }
}

// The order is locator flag, version lookup, permission, resource group, override values, cluster
// flags. The blocks leave later inputs wrong as well, so the message that appears tells which
// check ran first. Moving a check in the command changes which error users see.
TEST(OfferingJobs, ValidateChecksRunInTheirOrder) {
  const std::string rgError = "Resource group required.";
  {
    LoggedHost h;
    auto r = h.Catalog({"offering", "validate", "--override-values", "bad"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(Has(r.err, kLocatorRequiredText)) << Describe(r);
    // With no locator nothing can be looked up, so not even a GET is expected.
    EXPECT_TRUE(h.Requests().empty());
    r = h.Catalog({"offering", "validate-status"});
    // The validation commands report a missing locator with status 1 and their own text, whereas
    // preinstall gives a usage error with status 2.
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(Has(r.err, kLocatorRequiredText)) << Describe(r);
  }
  {
    // Without a targeted group, a wrong locator and a missing permission are
    // reported first.
    LoggedHost h({"--deny", "create-workspace"}, "");
    auto s = h.Session();
    const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
    auto r = h.Catalog({"offering", "validate", "--vl", "nocatalog.noversion"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(Has(r.err, "Error response from server")) << Describe(r);
    // Three things are wrong at once: the permission is denied, no group is targeted and the
    // override value is bad. The permission wins.
    r = h.Catalog({"offering", "validate", "--vl", vl, "--override-values", "bad"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(Has(r.err, "You do not have the permission to create a workspace")) << Describe(r);
    EXPECT_TRUE(h.Changes().empty());
  }
  {
    // The same call without the denial, so the missing resource group is now the first obstacle,
    // still ahead of the bad override value.
    LoggedHost h({}, "");
    auto s = h.Session();
    const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
    auto r = h.Catalog({"offering", "validate", "--vl", vl, "--override-values", "bad"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(Has(r.err, rgError)) << Describe(r);
    EXPECT_TRUE(h.Changes().empty());
  }
  {
    LoggedHost h;
    auto s = h.Session();
    const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
    // Override values are read before the cluster flags.
    auto r = h.Catalog({"offering", "validate", "--vl", vl, "--override-values", "bad"});
    // The cluster flags are missing too, yet the override value is what gets reported.
    EXPECT_TRUE(Has(r.err, kInvalidInput)) << Describe(r);
    // One cluster flag at a time, because the two gaps give different messages.
    r = h.Catalog({"offering", "validate", "--vl", vl, "--cluster", "c1"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_TRUE(Has(r.err, "Incorrect Usage. The --namespace is required: namespace.")) << Describe(r);
    r = h.Catalog({"offering", "validate", "--vl", vl, "--namespace", "ns1"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_TRUE(Has(r.err, kClusterMessage)) << Describe(r);
    EXPECT_TRUE(h.Changes().empty());
  }
}

TEST(OfferingJobs, LookupWithoutKindsEndsValidateAndPreinstall) {
  LoggedHost h({"--version-answer", "no-kinds"});
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  for (const char* command : {"validate", "preinstall"}) {
    // Both cluster flags are present, so a complaint about them cannot hide the missing kind.
    auto r = h.Catalog({"offering", command, "--vl", vl, "--cluster", "c1", "--namespace", "ns1"});
    EXPECT_EQ(r.status, 1) << command << Describe(r);
    EXPECT_TRUE(Has(r.err, "The catalog service returned no kind for the version locator " + vl)) << Describe(r);
    EXPECT_TRUE(h.Changes().empty()) << command;
  }
}

TEST(OfferingJobs, PreinstallAndItsStatus) {
  // The job moves on by status reads only, however slow the build.
  LoggedHost h({"--job-seconds", "3600"});
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  auto r = h.Catalog({"offering", "preinstall", "--vl", vl, "--cluster", "c1", "--namespace", "ns1"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(OutLines(r.out),
            (std::vector<std::string>{
                "Running preinstall", "OK",
                "Preinstall request successful. This pre-install script will take 2-3 minutes to run."}));
  EXPECT_EQ(h.LastChange().request, "POST /api/v1-beta/versions/" + vl + "/preinstall");
  // The rillwork field is sent as an empty object even though preinstall has no workspace settings
  // to pass.
  EXPECT_EQ(h.LastChange().body, JSON({{"cluster_id", "c1"}, {"namespace", "ns1"}, {"rillwork", JSON::object()}}));

  r = h.Catalog({"offering", "preinstall-status", "--vl", vl, "--cluster", "c1", "--namespace", "ns1"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // This is the first status read and it shows Pending; the next one shows Running. A further read
  // placed between them would shift the phases and break the second expectation.
  EXPECT_EQ(OutLines(r.out), (std::vector<std::string>{"Phase", "Pending", ""}));
  r = h.Catalog({"offering", "preinstall-status", "--vl", vl, "--cluster", "c1", "--namespace", "ns1", "--output",
                 "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(JSON::parse(r.out, nullptr, false).value("phase", ""), "Running") << r.out;

  // With a namespace but no cluster the request goes out without a cluster.
  r = h.Catalog({"offering", "preinstall", "--vl", vl, "--namespace", "ns1"});
  // Preinstall accepts a namespace without a cluster, which validate refuses with kClusterMessage.
  // Comparing the whole list shows that a single POST goes out.
  EXPECT_EQ(h.Changes(), (std::vector<std::string>{"POST /api/v1-beta/versions/" + vl + "/preinstall"}));
  // The missing cluster is left out of the body, not sent as an empty string.
  EXPECT_EQ(h.LastChange().body, JSON({{"namespace", "ns1"}, {"rillwork", JSON::object()}}));
}

TEST(OfferingJobs, PreinstallUsageErrors) {
  LoggedHost h;
  auto s = h.Session();
  const std::string vl = s.Locator("Dev Catalog", "nginx-ingress", "1.3.0");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The leading "offering" is added in the loop, so args[0] is the subcommand and can label
  // failures. The --vl values come from a real version, so a wrong locator cannot be the cause of
  // an error.
  const std::vector<Case> cases = {
      {{"preinstall", "--cluster", "c1"}, "The --version-locator is required:"},
      {{"preinstall", "--vl", vl, "--cluster", "c1"}, "The --namespace is required: namespace."},
      {{"preinstall-status", "--cluster", "c1", "--namespace", "n"}, "The --version-locator is required:"},
      {{"preinstall-status", "--vl", vl, "--cluster", "c1"}, "The --namespace is required: namespace."},
      {{"preinstall", "--vl", vl, "--namespace", "n", "stray"}, ""},
      {{"validate", "--vl", vl, "stray"}, ""},
      {{"validate-status", "--vl", vl, "stray"}, ""},
  };
  for (const auto& c : cases) {
    // A copy, because the table is const and the command group has to be put in front.
    auto args = c.args;
    args.insert(args.begin(), "offering");
    auto r = h.Catalog(args);
    EXPECT_EQ(r.status, 2) << c.args[0] << Describe(r);
    EXPECT_TRUE(Has(r.err, "Incorrect Usage." + (c.message.empty() ? "" : " " + c.message))) << Describe(r);
    // Only changing requests are ruled out here, so a lookup before the usage error would not fail
    // the test.
    EXPECT_TRUE(h.Changes().empty()) << c.args[0];
  }
}

}  // namespace
}  // namespace e2e
