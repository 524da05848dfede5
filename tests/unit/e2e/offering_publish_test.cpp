// The publication lifecycle commands of the offering group (publish to the
// account, the staff and the public, deprecate, restore, drafts, version
// removal), run through the development host against the emulator.
#include <gtest/gtest.h>

#include "offering2_fixture.h"

namespace e2e {
namespace {

// The failure rows compare these texts with a substring search in standard error, so a change of
// wording in the command has to be copied here letter for letter. This one is expected for an
// absent locator, an empty one and one of two blanks.
const std::string kLocatorRequired =
    "The version-locator flag is required. Use the command 'zoltcloud catalog offering list --catalog <NAME or ID>' "
    "to find the version locator.";
const std::string kNoPromote =
    "You do not have the permission to promote an offering. Contact an account administrator to request IAM promote "
    "permission in the Vendrel service.";
// Expected for publish-to-public as well as publish-to-zolt, although the text speaks of Zolters.
const std::string kNotApproved =
    "Your account has not been granted permission to publish this offering to Zolters. This requires compliance work "
    "and business approval.";
const std::string kPublishedOnly = "This command can only be used on published versions.";
const std::string kDeprecatedOnly = "This command can only be used on deprecated versions.";
const std::string kDraftOnly =
    "This command can only be used on draft versions. You can create a new draft version by running command "
    "'zoltcloud catalog offering create-draft'.";
// Holds just the start of the message; the substring search leaves whatever follows it open.
const std::string kCatalogNotFoundStart = "Could not find the catalog specified.";

// The versions (text and state) of an offering of the Dev Catalog, in order.
std::vector<std::pair<std::string, std::string>> Versions(emutest::Session& s, const std::string& offering) {
  // Walks the kinds in order and the versions within each, so offerings with several kinds come
  // out as one flat list. A state without "current" gives an empty text rather than an exception.
  std::vector<std::pair<std::string, std::string>> out;
  JSON o = s.Offering(s.CatalogID("Dev Catalog"), offering);
  for (const auto& k : o["kinds"]) {
    for (const auto& v : k["versions"]) out.emplace_back(v["version"], v["state"].value("current", ""));
  }
  return out;
}

TEST(OfferingPublish, LifecycleOfOneVersion) {
  ObservedHost h;
  auto& s = h.Direct();
  const std::string v120 = s.Locator("Dev Catalog", "nginx-ingress", "1.2.0");
  struct Step {
    std::string command;
    // Compared together with the "OK" line as the whole of standard output, so one extra line
    // fails the step.
    std::string said;     // the line before OK, or empty
    std::string request;  // the one changing request, as "METHOD path"
    std::string state;    // the state of 1.2.0 afterwards
  } steps[] = {
      {"publish-to-account", "Publishing nginx-ingress to the account",
       "POST /api/v1-beta/versions/" + v120 + "/account-publish", "account-published"},
      {"publish-to-zolt", "Publishing nginx-ingress to all Zolters",
       "POST /api/v1-beta/versions/" + v120 + "/zolt-publish", "zolt-published"},
      {"publish-to-public", "Publishing nginx-ingress to public",
       "POST /api/v1-beta/versions/" + v120 + "/public-publish", "public-published"},
      {"deprecate", "Deprecating nginx-ingress...", "POST /api/v1-beta/versions/" + v120 + "/deprecate",
       "deprecated"},
      // A working copy of the deprecated version; the version itself stays deprecated.
      {"restore", "Restoring nginx-ingress...", "POST /api/v1-beta/versions/" + v120 + "/workingcopy", "deprecated"},
  };
  for (const auto& step : steps) {
    h.Mark();
    // The long flag name is used here and --vl in the later calls, which covers both spellings.
    auto r = h.Catalog({"offering", step.command, "--version-locator", v120});
    ASSERT_EQ(r.status, 0) << step.command << "\n" << Describe(r);
    EXPECT_EQ(r.out, step.said + "\nOK\n") << step.command;
    auto changes = h.ChangesSince();
    // Has to be an ASSERT, because the next line reads changes[0], which does not exist in an
    // empty list.
    ASSERT_EQ(changes.size(), 1u) << step.command << "\n" << h.Describe();
    EXPECT_EQ(changes[0].method + " " + changes[0].path, step.request);
    EXPECT_EQ(s.State(v120), step.state) << step.command;
  }

  // The restore made a draft beside 1.2.0; merging it brings the version back.
  const std::string draft = s.Locator("Dev Catalog", "nginx-ingress", "1.2.0-draft");
  // The draft has a locator and a state of its own: it is "new" while 1.2.0 is still "deprecated".
  EXPECT_EQ(s.State(draft), "new");
  h.Mark();
  auto r = h.Catalog({"offering", "merge-draft", "--vl", draft});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "OK\n");
  EXPECT_EQ(h.ChangesSince().size(), 1u) << h.Describe();
  // The merge does not leave the version deprecated, nor does it take over the draft's "new":
  // 1.2.0 is back at the state it had before the deprecate step.
  EXPECT_EQ(s.State(v120), "public-published");
  // For a version the service no longer has, State gives the HTTP status as text instead of a
  // state.
  EXPECT_EQ(s.State(draft), "status 404");

  // A draft of a published version, then its removal without a lookup.
  const std::string v100 = s.Locator("Dev Catalog", "nginx-ingress", "1.0.0");
  r = h.Catalog({"offering", "create-draft", "--vl", v100});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "OK\n");
  const std::string draft100 = s.Locator("Dev Catalog", "nginx-ingress", "1.0.0-draft");
  // The draft's locator is fetched before the mark, so that lookup cannot be counted among the
  // requests of the delete command.
  h.Mark();
  r = h.Catalog({"offering", "delete-version", "--vl", draft100});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "OK\n");
  auto since = h.Since();
  // Collects reads as well as changes under this prefix. Comparing the list with a single DELETE
  // therefore proves that no GET came before it; ChangesSince would not show that. Requests to
  // other paths are ignored.
  std::vector<std::string> kantile;
  for (const auto& l : since) {
    if (l.path.starts_with("/api/v1-beta/")) kantile.push_back(l.method + " " + l.path);
  }
  EXPECT_EQ(kantile, std::vector<std::string>{"DELETE /api/v1-beta/versions/" + draft100}) << h.Describe();
  // The full list shows that both drafts made in this test are gone, while 1.1.0-draft, which was
  // there from the start, was not touched by the merge or the removal.
  EXPECT_EQ(Versions(s, "nginx-ingress"),
            (std::vector<std::pair<std::string, std::string>>{{"1.0.0", "public-published"},
                                                              {"1.1.0", "account-published"},
                                                              {"1.1.0-draft", "new"},
                                                              {"1.2.0", "public-published"},
                                                              {"1.3.0", "new"}}));
}

// Two versions tell the text and the state apart: one whose text ends in "-draft" is merged, and
// one without that ending is refused before a changing request goes out.
TEST(OfferingPublish, MergeDraftTestsTheVersionTextNotTheState) {
  ObservedHost h;
  auto& s = h.Direct();
  // The seeded working copy of 1.1.0 is in state "new".
  const std::string draft = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0-draft");
  auto r = h.Catalog({"offering", "merge-draft", "--vl", draft});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The merge consumes the draft, so its old locator no longer finds anything.
  EXPECT_EQ(s.State(draft), "status 404");
  // A published version whose text lacks "-draft" is refused.
  const std::string published = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0");
  h.Mark();
  r = h.Catalog({"offering", "merge-draft", "--vl", published});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find(kDraftOnly), std::string::npos) << Describe(r);
  EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
}

struct FailureCase {
  // Becomes the last part of the test name, so it must be unique among the rows and made of
  // letters, digits and underscores.
  std::string name;
  // Passed to the emulator at its start; "--deny" takes one action and can be repeated to deny
  // several.
  std::vector<std::string> emulatorArgs;
  std::vector<std::string> args;  // after "catalog offering"; "{v}" stands for the version named below
  // Both are empty in rows that need no real version; the locator lookup and the state comparison
  // are then skipped.
  std::string offering, version;  // of the Dev Catalog
  std::string error;              // part of the text on standard error
  bool contextAsked;              // whether the catalog context was read
};

// Has no state of its own; each row starts its own host, so the permissions denied in one row do
// not reach another.
class OfferingPublishFailures : public ::testing::TestWithParam<FailureCase> {};

// Runs the command once, then checks three things: the refusal on standard error, the silence on
// standard output, and the request log, which shows how far the command got before it stopped.
TEST_P(OfferingPublishFailures, FailBeforeAnyChange) {
  const auto& c = GetParam();
  ObservedHost h(c.emulatorArgs);
  auto& s = h.Direct();
  std::string locator = c.version.empty() ? "" : s.Locator("Dev Catalog", c.offering, c.version);
  std::vector<std::string> args = {"offering"};
  // Replaces an argument only if it is exactly "{v}". The row {"deprecate", "--vl", "{v}"} becomes
  // "offering deprecate --vl" followed by the locator that was looked up.
  for (const auto& a : c.args) args.push_back(a == "{v}" ? locator : a);
  // Read before the mark, like the locator, so that the log after the mark belongs to the command
  // alone.
  const std::string stateBefore = locator.empty() ? "" : s.State(locator);
  h.Mark();
  auto r = h.Catalog(args);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("FAILED"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find(c.error), std::string::npos) << Describe(r);
  // Lines such as "Publishing ... to the account" may appear only once the checks have passed;
  // printed earlier, they would announce something that did not happen.
  EXPECT_EQ(r.out, "") << "no message before a failed check";
  EXPECT_TRUE(h.ChangesSince().empty()) << h.Describe();
  bool contextAsked = false;
  for (const auto& l : h.Since()) contextAsked |= l.path.ends_with("/context");
  // Pins the order of the checks. A row with false shows that the command stopped before it read
  // the context; a row with true shows that the refusal came after that.
  EXPECT_EQ(contextAsked, c.contextAsked) << h.Describe();
  if (!locator.empty()) {
    EXPECT_EQ(s.State(locator), stateBefore);
  }
}

const std::string kDenyPromote = "promote";

// ZoltNoPromote denies both actions and expects the promote message, which fixes that check as the
// first of the two; ZoltNotApproved denies just the second and gets the other message. The same
// locator "nodot" fails differently by command: publish-to-account cannot find a catalog, whereas
// deprecate passes on the server's error.
INSTANTIATE_TEST_SUITE_P(
    Rows, OfferingPublishFailures,
    ::testing::Values(
        // The account publication tests the locator first and asks nothing.
        FailureCase{"AccountWithoutLocator", {}, {"publish-to-account"}, "", "", kLocatorRequired, false},
        FailureCase{"AccountEmptyLocator", {}, {"publish-to-account", "--vl", ""}, "", "", kLocatorRequired, false},
        // The other two look the empty catalog part up first.
        FailureCase{"ZoltWithoutLocator", {}, {"publish-to-zolt"}, "", "", kCatalogNotFoundStart, false},
        FailureCase{"PublicWithoutLocator", {}, {"publish-to-public"}, "", "", kCatalogNotFoundStart, false},
        FailureCase{"AccountNoPromote", {"--deny", kDenyPromote}, {"publish-to-account", "--vl", "{v}"},
                    "nginx-ingress", "1.3.0", kNoPromote, true},
        FailureCase{"ZoltNoPromote", {"--deny", kDenyPromote, "--deny", "publish-zolt"},
                    {"publish-to-zolt", "--vl", "{v}"}, "nginx-ingress", "1.3.0", kNoPromote, true},
        FailureCase{"ZoltNotApproved", {"--deny", "publish-zolt"}, {"publish-to-zolt", "--vl", "{v}"},
                    "nginx-ingress", "1.3.0", kNotApproved, true},
        FailureCase{"PublicNotApproved", {"--deny", "publish-public"}, {"publish-to-public", "--vl", "{v}"},
                    "nginx-ingress", "1.3.0", kNotApproved, true},
        // A locator without "." is all catalog part.
        FailureCase{"AccountLocatorWithoutDot", {}, {"publish-to-account", "--vl", "nodot"}, "", "",
                    kCatalogNotFoundStart, false},
        FailureCase{"DeprecateNew", {}, {"deprecate", "--vl", "{v}"}, "nginx-ingress", "1.3.0", kPublishedOnly,
                    false},
        FailureCase{"DeprecateDeprecated", {}, {"deprecate", "--vl", "{v}"}, "vpc-landing-zone", "2.0.0",
                    kPublishedOnly, false},
        FailureCase{"CreateDraftOfNew", {}, {"create-draft", "--vl", "{v}"}, "redis-operator", "7.0.0",
                    kPublishedOnly, false},
        FailureCase{"RestorePublished", {}, {"restore", "--vl", "{v}"}, "nginx-ingress", "1.1.0", kDeprecatedOnly,
                    false},
        FailureCase{"MergePublished", {}, {"merge-draft", "--vl", "{v}"}, "redis-operator", "6.2.0", kDraftOnly,
                    false},
        FailureCase{"DeprecateEmpty", {}, {"deprecate", "--vl", ""}, "", "", kLocatorRequired, false},
        FailureCase{"RestoreEmpty", {}, {"restore"}, "", "", kLocatorRequired, false},
        FailureCase{"CreateDraftEmpty", {}, {"create-draft", "--vl", "  "}, "", "", kLocatorRequired, false},
        FailureCase{"MergeEmpty", {}, {"merge-draft"}, "", "", kLocatorRequired, false},
        FailureCase{"DeleteEmpty", {}, {"delete-version", "--vl", ""}, "", "", kLocatorRequired, false},
        // Locators that name nothing: the service's answer, unchanged.
        FailureCase{"DeprecateWithoutDot", {}, {"deprecate", "--vl", "nodot"}, "", "",
                    "Error response from server: ", false},
        FailureCase{"RestoreUnknown", {}, {"restore", "--vl", "no-such-catalog.no-such-version"}, "", "",
                    "Error response from server: ", false}),
    [](const auto& info) { return info.param.name; });

// The locator is a real one, so the extra word "stray" is the sole reason left for a refusal.
TEST(OfferingPublish, PositionalArgumentsAreRefused) {
  ObservedHost h;
  auto& s = h.Direct();
  const std::string locator = s.Locator("Dev Catalog", "nginx-ingress", "1.1.0");
  for (const char* command : {"publish-to-account", "publish-to-zolt", "publish-to-public", "deprecate", "restore",
                              "create-draft", "merge-draft", "delete-version"}) {
    h.Mark();
    auto r = h.Catalog({"offering", command, "--vl", locator, "stray"});
    EXPECT_NE(r.status, 0) << command << "\n" << Describe(r);
    // By shell convention a status of 128 or more means death by a signal, so a crash does not
    // pass as a usage error.
    EXPECT_LT(r.status, 128) << Describe(r);
    EXPECT_NE((r.out + r.err).find("Incorrect Usage."), std::string::npos) << command << "\n" << Describe(r);
    // Requests to other paths are tolerated here; those under these two prefixes would mean that
    // the command started its work despite the wrong usage.
    for (const auto& l : h.Since()) {
      EXPECT_FALSE(l.path.starts_with("/api/v1-beta/") || l.path.starts_with("/ui/v1/"))
          << command << " sent " << l.method << " " << l.path;
    }
  }
  // One look after the loop is enough for all the commands, delete-version included: had one of
  // them acted, the version would be gone or in another state.
  EXPECT_EQ(s.State(locator), "account-published");
}

TEST(OfferingPublish, MessagesNameTheOfferingAsLabelled) {
  ObservedHost h;
  auto& s = h.Direct();
  // A label with quotes and letters beyond ASCII.
  const std::string catalog = s.CatalogID("Dev Catalog");
  JSON o = s.Offering(catalog, "nginx-ingress");
  o["label"] = "Ärger \"Ingress\" ✓";
  // Sends the whole offering back as it was read, with just the label replaced.
  auto put = s.Put("/api/v1-beta/catalogs/" + catalog + "/offerings/" + o["id"].get<std::string>(), o);
  ASSERT_EQ(put.status, 200) << put.raw;
  const std::string locator = s.Locator("Dev Catalog", "nginx-ingress", "1.0.0");
  auto r = h.Catalog({"offering", "deprecate", "--vl", locator});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The quotes and the UTF-8 bytes come out as they are, without escaping.
  EXPECT_EQ(r.out, "Deprecating Ärger \"Ingress\" ✓...\nOK\n");

  // Colour highlights the name; another locale translates the line.
  ASSERT_EQ(h.host().Zolt({"config", "--locale", "de_DE"}).status, 0);
  // Needs the deprecation above, since restore accepts deprecated versions only. The colour
  // variable holds for this one call, whereas the locale was stored by the config command before
  // it.
  r = h.Catalog({"offering", "restore", "--vl", locator}, {{"ZOLTCLOUD_COLOR", "true"}});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The name stands between the codes for bold cyan and for reset. In German it opens the
  // sentence, where English has "Restoring" first, so the name must be placed by the translated
  // text and not appended to a fixed prefix.
  EXPECT_NE(r.out.find("\x1b[36;1mÄrger \"Ingress\" ✓\x1b[0m wird wiederhergestellt..."), std::string::npos)
      << Describe(r);
}

}  // namespace
}  // namespace e2e
