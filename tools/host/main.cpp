// Entry of the development host: picks the command and turns its errors into
// messages and exit statuses.
#include <exception>
#include <iostream>
#include <string>

#include "sdk/common/error.h"
#include "tools/host/host.h"

namespace host {

// Turns the process arguments into one command call and its outcome into an exit status. Dispatch
// picks the command by the first word and passes on the rest; the commands report trouble by
// throwing, and main alone turns that into a message and a status of 1 or 2. The helpers at the
// top are shared by the commands, and a configuration error becomes a CommandError here, so it
// takes the same path.
std::unique_ptr<sdk::config::ReadWriter> OpenConfig() {
  return sdk::config::NewCoreConfig(
      [](const sdk::Error& e) { throw CommandError{"configuration error: " + e.message}; });
}

bool TakeOption(const Args& args, size_t& i, const std::string& longName, const std::string& shortName,
                const std::string& command, std::string& value) {
  const std::string& a = args[i];
  for (const std::string& name : {longName, shortName}) {
    // An empty name means that there is no short form. Without this skip the test below would look
    // for a bare "=" and accept "=x".
    if (name.empty()) continue;
    if (a == name) {
      if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value", command};
      // The next word is taken as it is, even when it starts with "-".
      value = args[i + 1];
      i += 2;
      return true;
    }
    // Only the first "=" separates: "--apikey=a=b" gives "a=b", and "--apikey=" gives an empty
    // value that the caller has to judge.
    if (a.starts_with(name + "=")) {
      value = a.substr(name.size() + 1);
      i += 1;
      return true;
    }
  }
  return false;
}

std::string Printable(const std::string& s) {
  std::string out;
  // The bytes are read as unsigned because a signed char would make those from 0x80 up negative,
  // hence below 0x20, and UTF-8 letters would turn into "?".
  for (unsigned char c : s) out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
  return out;
}

namespace {

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h" || a == "help"; }

int Dispatch(const Args& all, const std::string& program) {
  if (all.empty()) {
    std::cout << HelpText("");
    return kExitOK;
  }
  const std::string& cmd = all[0];
  Args rest(all.begin() + 1, all.end());
  if (IsHelp(cmd)) {
    if (!rest.empty() && rest[0] == "catalog") return Catalog({"--help"});
    std::string topic = rest.empty() ? "" : rest[0];
    std::string text = HelpText(topic);
    if (text.empty()) throw UsageError{"no help for unknown command '" + topic + "'", ""};
    std::cout << text;
    return kExitOK;
  }
  if (cmd == "catalog") return Catalog(rest);
  if (cmd == "__complete") {
    if (rest.empty() || rest[0] != "catalog") throw UsageError{"__complete wants: __complete catalog WORDS...", ""};
    return Complete(Args(rest.begin() + 1, rest.end()));
  }
  if (cmd == "login" || cmd == "target" || cmd == "config" || cmd == "resource" || cmd == "completion" ||
      cmd == "plugin") {
    // Looked for before the command runs, so `plugin install PATH --help` installs nothing. The
    // bare word "help" is not matched here, as it may be a value.
    for (const auto& a : rest) {
      if (a == "--help" || a == "-h") {
        std::cout << HelpText(cmd);
        return kExitOK;
      }
    }
    if (cmd == "login") return Login(rest);
    if (cmd == "target") return Target(rest);
    if (cmd == "resource") return Resource(rest);
    if (cmd == "completion") return Completion(rest, program);
    if (cmd == "plugin") return Plugin(rest);
    // "config" is the one name left over. A name added to the list above needs its own line before
    // this one, or it would run Config.
    return Config(rest);
  }
  throw UsageError{"unknown command '" + cmd + "'", ""};
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  host::Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    // argv[0] may hold a directory part, which Completion cuts off.
    return host::Dispatch(args, argc > 0 ? argv[0] : "zoltcloud");
  } catch (const host::UsageError& e) {
    std::cerr << "zoltcloud: " << e.message << "\n\n" << host::HelpText(e.command);
    return host::kExitUsage;
  } catch (const host::CommandError& e) {
    std::cerr << "FAILED\n" << e.message << "\n";
    return host::kExitError;
  } catch (const sdk::FatalError& e) {
    std::cerr << "FAILED\n" << e.what() << "\n";
    return host::kExitError;
  } catch (const std::exception& e) {
    std::cerr << "FAILED\nunexpected error: " << e.what() << "\n";
    return host::kExitError;
  }
}
