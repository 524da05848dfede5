// A small command tree and an application over string streams for the parser
// and runner tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "plugin/cli/app.h"
#include "sdk/common/error.h"

namespace kt::cli::testing {

// The name may hold several names separated by commas, as in "catalog, c". The kind stays at the
// default of Flag, which the parser treats as a flag that takes a value.
inline Flag StringFlag(std::string name, std::string usage) {
  Flag f;
  f.name = std::move(name);
  f.usage = std::move(usage);
  return f;
}

// Differs from StringFlag() in the kind alone, so the switch can stand without a value, or take
// one after "=".
inline Flag Switch(std::string name, std::string usage) {
  Flag f = StringFlag(std::move(name), std::move(usage));
  f.kind = FlagKind::Bool;
  return f;
}

// What the last action saw.
struct Seen {
  // Filled in by the shared recording action of TestApp. Nothing resets it, so a test that runs
  // twice on one object sees the values of the later action.
  std::string command;
  std::vector<std::string> args;
  // Flag values are kept as text, so a switch reads "true" or "false".
  std::string catalog, publicSwitch, zipurl, includeConfig;
  // Tells an action that ran without arguments from no action at all, since both leave the other
  // fields empty or nearly so.
  bool ran = false;
};

// The application points at the streams of this object, and its callbacks capture the object's
// address. Copying or moving it would leave the new one writing to the old, so build it in place
// and keep it there.
struct TestApp {
  std::ostringstream out, err;
  Seen seen;
  std::vector<std::string> notFound;
  App app;

  // Help texts show only the last part of this path, "orbisel"; the directories are there to prove
  // that they are dropped.
  static constexpr const char* kProgram = "/opt/zoltcloud/plugins/orbisel";

  TestApp() {
    app.name = "zoltcloud catalog";
    app.description = "Manage Zolt Cloud Catalogs.";
    app.enableBashCompletion = true;
    app.writer = &out;
    app.errWriter = &err;
    // Records the words instead of printing, so that tests can check both what was reported and
    // that the parser itself stayed silent.
    app.commandNotFound = [this](const Context& c, const std::string& word) {
      notFound.push_back(c.app().name + " " + word);
    };

    // Each command gets its own copy of this action, but all copies write to the same record
    // through the captured pointer. Returning an empty status means success.
    auto record = [this](Context& c) -> sdk::Status {
      seen.ran = true;
      seen.command = c.command()->name;
      seen.args = c.Args();
      seen.catalog = c.Value("catalog");
      seen.publicSwitch = c.Value("public");
      seen.zipurl = c.Value("zipurl");
      seen.includeConfig = c.Value("include-config");
      return {};
    };

    auto get = std::make_shared<Command>();
    get->name = "get";
    get->usage = "zoltcloud catalog get [--catalog CATALOG] [--public]";
    get->description = "Get catalog details";
    get->category = "Catalog Management Commands";
    get->flags = {StringFlag("catalog, c", "Specify the catalog name or ID."),
                  Switch("public", "Optional: Choose to interact with the public catalog instead of your private catalogs.")};
    get->action = record;

    auto fail = std::make_shared<Command>();
    fail->name = "delete";
    fail->usage = "zoltcloud catalog delete --catalog CATALOG";
    fail->description = "Delete a catalog";
    fail->category = "catalog Management Commands";  // a second category that differs by case only
    fail->flags = {StringFlag("catalog, c", "Specify the catalog name or ID.")};
    // Fails without recording, so "ran" stays false for this command even though its action was
    // called.
    fail->action = [](Context&) -> sdk::Status { return sdk::Fail("boom"); };

    auto search = std::make_shared<Command>();
    search->name = "ktsearch";
    search->usage = "zoltcloud catalog search <QUERY>";
    search->description = "search the public catalog";
    search->action = record;

    auto secret = std::make_shared<Command>();
    secret->name = "secret";
    // Keeps the command out of the help texts while it can still be run by name.
    secret->hidden = true;
    secret->usage = "zoltcloud catalog secret";
    secret->action = record;

    auto create = std::make_shared<Command>();
    create->name = "create";
    create->usage = "zoltcloud catalog offering create --catalog CATALOG [--include-config] [--zipurl ZIPURL]";
    create->description = "Create an offering.";
    create->flags = {StringFlag("catalog, c", "Specify the catalog name or ID."),
                     StringFlag("zipurl", "Provide a \".tgz\" file containing the offering."),
                     Switch("include-config", "Optional: If provided, then all configurations values will be included.")};
    create->action = record;

    auto list = std::make_shared<Command>();
    list->name = "list";
    // Hidden inside a category that also has a visible command, so the category heading remains in
    // the help with this entry missing.
    list->hidden = true;
    list->usage = "zoltcloud catalog offering list --catalog CATALOG";
    list->category = "Information Category";
    list->flags = {StringFlag("catalog, c", "Specify the catalog name or ID.")};
    list->action = record;

    auto osearch = std::make_shared<Command>();
    osearch->name = "search";
    osearch->usage = "zoltcloud catalog offering search";
    osearch->category = "Information Category";
    osearch->action = record;

    // Has no action on purpose: running it must show its help and succeed.
    auto noAction = std::make_shared<Command>();
    noAction->name = "noop";
    noAction->usage = "zoltcloud catalog offering noop";
    noAction->description = "Does nothing.";

    // A group has subcommands and no action, so its name alone shows the level help. Without a
    // usage text, its line in the application help is empty after the name.
    auto offering = std::make_shared<Command>();
    offering->name = "offering";
    offering->description = "View and Modify offering.";
    offering->category = "Offering Management Commands";
    offering->subcommands = {create, list, osearch, noAction};

    // "delete" is put before "get" although the help shows their categories the other way round,
    // which proves that categories are sorted and not listed as they were added.
    app.commands = {fail, get, search, secret, offering};
  }

  // Takes a copy because the namespace word goes in front: {"get", "main"} is passed on as
  // {"catalog", "get", "main"}. Tests that need a truly empty list call the application directly.
  sdk::Status Run(std::vector<std::string> args) {
    args.insert(args.begin(), "catalog");
    return app.Run(kProgram, args);
  }
};

}  // namespace kt::cli::testing
