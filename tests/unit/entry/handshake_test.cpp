// The hand-shake and the metadata debug print, through the real executable.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "process.h"

namespace {

using testsupport::RunProcess;
using testsupport::TempDir;

class Handshake : public ::testing::Test {
 protected:
  // Both the configuration directory and HOME point into the test's own temporary directory, so
  // settings of the account that runs the tests cannot change the output. LANG is fixed as well,
  // which leaves config.json as the only source of a locale that these tests set up.
  std::map<std::string, std::string> Env() {
    return {{"ZOLTCLOUD_CONFIG_HOME", dir.path()}, {"HOME", dir.path()}, {"ZOLTCLOUD_TRACE", "\x01unset"},
            {"HALVANE_TRACE", "\x01unset"},        {"KT_BETA_VERSION", "\x01unset"}, {"LANG", "C"}};
  }
  void WriteConfig(const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test starts the child process that reads it.
    std::ofstream(dir.path() + "/config.json") << text;
  }
  TempDir dir;
};

TEST_F(Handshake, SendMetadataIsCompactEscapedJSONInRecordOrder) {
  auto r = RunProcess(ORBISEL_BINARY, {"SendMetadata"}, Env());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // This has to stop the test on empty output, because back() on an empty string is undefined.
  ASSERT_FALSE(r.out.empty());
  EXPECT_NE(r.out.back(), '\n');
  EXPECT_EQ(r.out.find('\n'), std::string::npos);
  // Start and end are compared as raw text because parsing would hide differences in spacing and
  // escaping.
  EXPECT_TRUE(r.out.starts_with("{\"Name\":\"orbisel\",\"Aliases\":null,\"Version\":{\"Major\":0,\"Minor\":5,\"Build\":2},"
                                "\"MinCliVersion\":{\"Major\":0,\"Minor\":5,\"Build\":2},\"Namespaces\":["))
      << r.out.substr(0, 200);
  EXPECT_TRUE(r.out.ends_with(",\"SDKVersion\":{\"Major\":0,\"Minor\":3,\"Build\":0},\"DelegateBashCompletion\":true}"));
  // <, > and & only ever appear escaped.
  EXPECT_EQ(r.out.find('<'), std::string::npos);
  EXPECT_EQ(r.out.find('>'), std::string::npos);
  EXPECT_NE(r.out.find("Default is \\u003cOfferingName-Date\\u003e."), std::string::npos);

  // ordered_json keeps the keys in the order of the text. Plain nlohmann::json sorts them, and the
  // key order checks below would then say nothing about the record.
  auto meta = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (auto it = meta.begin(); it != meta.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Aliases", "Version", "MinCliVersion", "Namespaces", "Commands",
                                            "SDKVersion", "DelegateBashCompletion"}));
  std::vector<std::string> ns;
  for (const auto& n : meta["Namespaces"]) ns.push_back(n["Name"]);
  // The outer "catalog" group is not in the record, although GetPluginCommandDefinition yields it
  // as its last namespace.
  EXPECT_EQ(ns, (std::vector<std::string>{"catalog filter", "catalog offering"}));
  // The size is asserted because the following lines index into Commands, and an empty list would
  // have no first element.
  ASSERT_EQ(meta["Commands"].size(), 32u);
  const auto& first = meta["Commands"][0];
  std::vector<std::string> commandKeys;
  for (auto it = first.begin(); it != first.end(); ++it) commandKeys.push_back(it.key());
  EXPECT_EQ(commandKeys, (std::vector<std::string>{"Namespace", "Name", "Alias", "Aliases", "Description", "Usage",
                                                   "Flags", "Hidden", "Stage"}));
  EXPECT_EQ(first["Flags"][0], (nlohmann::ordered_json{{"Name", "name, n"},
                                                       {"Description", "Set the name of the catalog that will be created."},
                                                       {"HasValue", true},
                                                       {"Hidden", false}}));
  EXPECT_TRUE(first["Aliases"].is_null());
  // The flag's name string must arrive verbatim: "region,r" has no space after the comma, unlike
  // "name, n" above, and the record must not tidy it up.
  bool region = false;
  for (const auto& c : meta["Commands"])
    if (c["Name"] == "ktsearch")
      for (const auto& f : c["Flags"]) region |= f["Name"] == "region,r";
  EXPECT_TRUE(region);
}

TEST_F(Handshake, DebugFormAndCommandLines) {
  auto r = RunProcess(ORBISEL_BINARY, {"metadata"}, Env());
  ASSERT_EQ(r.status, 0) << r.err;
  // The debug form differs from the hand-shake in more than syntax: absent aliases print as [] and
  // not as null, SDKVersion stays 0.0.0 where the hand-shake reports 0.3.0, and the text ends with
  // a newline.
  EXPECT_TRUE(r.out.starts_with("{Name:orbisel Aliases:[] Version:{Major:0 Minor:5 Build:2} "
                                "MinCliVersion:{Major:0 Minor:5 Build:2} Namespaces:[{ParentName: Name:catalog filter "))
      << r.out.substr(0, 200);
  EXPECT_TRUE(r.out.ends_with(" SDKVersion:{Major:0 Minor:0 Build:0} DelegateBashCompletion:true}\n"));

  // With a further argument "SendMetadata" is a command line, not the hand-shake.
  auto line = RunProcess(ORBISEL_BINARY, {"SendMetadata", "extra"}, Env());
  EXPECT_FALSE(line.out.starts_with("{\"Name\""));
}

TEST_F(Handshake, ConfiguredLocaleTranslatesTheMetadata) {
  WriteConfig(R"({"Locale": "de_DE", "SDKVersion": "0.3.0"})");
  auto r = RunProcess(ORBISEL_BINARY, {"SendMetadata"}, Env());
  ASSERT_EQ(r.status, 0) << r.err;
  auto meta = nlohmann::json::parse(r.out);
  // Only a difference from the English text is required, so the translation can be reworded
  // without touching this test. The command name must stay "create", since it is what users type.
  EXPECT_NE(meta["Commands"][0]["Description"], "Create a new catalog. It will use the currently targeted group.");
  EXPECT_EQ(meta["Commands"][0]["Name"], "create");
}

// There is no fallback from de_AT to de_DE, although the latter works in the test above. Standard
// output must stay empty, so that a host never reads a partial record.
TEST_F(Handshake, LocaleWithoutCatalogStopsWithTheAssetError) {
  WriteConfig(R"({"Locale": "de_AT"})");
  auto r = RunProcess(ORBISEL_BINARY, {"SendMetadata"}, Env());
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Asset plugin/i18n/resources/de_AT.all.json not found"), std::string::npos) << r.err;
}

TEST_F(Handshake, BrokenHostConfigurationIsReportedNotCrashed) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"not JSON", [](const std::string& d) { std::ofstream(d + "/config.json") << "{not json"; }},
      {"wrong types", [](const std::string& d) { std::ofstream(d + "/config.json") << R"({"Locale": 42})"; }},
      {"a directory", [](const std::string& d) { std::filesystem::create_directory(d + "/config.json"); }},
      {"top level array", [](const std::string& d) { std::ofstream(d + "/config.json") << "[1,2]"; }},
  };
  for (const auto& c : cases) {
    // Each case gets its own directory, since config.json is a plain file in some cases and a
    // directory in another, and the two could not share one path.
    TempDir d;
    c.make(d.path());
    auto env = Env();
    env["ZOLTCLOUD_CONFIG_HOME"] = d.path();
    auto r = RunProcess(ORBISEL_BINARY, {"SendMetadata"}, env);
    EXPECT_NE(r.status, 0) << c.name;
    // A status of 128 or more is taken as death by a signal, after the shell convention of 128
    // plus the signal number, for example 139 for signal 11. An orderly failure has to stay below
    // that.
    EXPECT_LT(r.status, 128) << c.name << " crashed";
    EXPECT_NE(r.err.find("configuration error: "), std::string::npos) << c.name << ": " << r.err;
  }
}

}  // namespace
