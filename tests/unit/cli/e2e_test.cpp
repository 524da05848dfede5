// The real executable run as a process: help, unknown commands, completion,
// the behaviour level and the first trace line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "unit/e2e/update_cache.h"

namespace {

namespace fs = std::filesystem;

// Starts the real program in a child process and compares its exit status, standard output and
// standard error with expected text. The fixture gives each test its own home directory with a
// seeded update cache; its run helper builds a full environment, forks, sends the output to files
// in that directory and waits. The files are overwritten by the next run, so their content is
// copied into the returned value, and a test can hold several outcomes side by side. The tests
// vary the arguments and a few environment variables.
struct Outcome {
  // Stays -1 when the fork or the wait fails, and is also -1 when a signal ended the process, so
  // it cannot be confused with an exit code, which lies in 0 to 255.
  int status = -1;
  std::string out, err;
};

// A missing file and an empty one both yield "": inserting no characters only sets the fail bit on
// the string stream.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps parallel test processes, and the tests within one process,
    // apart.
    home_ = fs::temp_directory_path() /
            ("orbisel-e2e-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
    // A fresh update-check answer: the runs never ask the plug-in listing.
    e2e::SeedFreshUpdateCache(home_.string());
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs the executable with a clean environment of the host's settings;
  // standard output and error go to files.
  Outcome Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    // Nothing is inherited from the environment of the test process. Entries passed in env replace
    // these or add to them, but cannot remove one.
    std::map<std::string, std::string> vars = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", home_.string()},
        {"ZOLTCLOUD_CONFIG_HOME", home_.string()},
        {"ZOLTCLOUD_CLI", "zoltcloud"},
        {"ZOLTCLOUD_PLUGIN_NAMESPACE", "catalog"},
        {"ZOLTCLOUD_COLOR", "false"},
        {"ZOLTCLOUD_VERSION_CHECK", "false"},
    };
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> envText, argText = {ORBISEL_BINARY};
    for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
    argText.insert(argText.end(), args.begin(), args.end());
    // These vectors hold pointers into the strings above, so they are filled only after both
    // string vectors are complete; a later push_back could reallocate and leave the pointers
    // dangling. execve needs a null pointer at the end of each.
    std::vector<char*> envp, argv;
    for (auto& e : envText) envp.push_back(e.data());
    for (auto& a : argText) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    // Built before the fork so that the child allocates nothing before execve; in a process with
    // several threads the heap lock could be held at the moment of the fork.
    const std::string outPath = (home_ / "out").string(), errPath = (home_ / "err").string();

    pid_t pid = fork();
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // _exit skips the exit handlers and stream buffers copied from the test process. Status 126
      // marks a failed redirection, 127 a failed execve.
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      // The timer survives execve, so it limits the program itself. A run ended this way reports
      // status -1.
      alarm(60);  // a hung run ends by SIGALRM
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    Outcome o;
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Read only after waitpid, when the child has finished writing.
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    return o;
  }

  fs::path home_;
};

// Compared as a whole, so the closing line of three blanks belongs to the expected output.
const char* kOfferingCreateHelp =
    "NAME:\n"
    "   zoltcloud catalog offering create - zoltcloud catalog offering create --catalog CATALOG [--include-config] "
    "[--zipurl ZIPURL]\n"
    "\n"
    "USAGE:\n"
    "   zoltcloud catalog offering create [command options] [arguments...]\n"
    "\n"
    "DESCRIPTION:\n"
    "   Create an offering.\n"
    "\n"
    "OPTIONS:\n"
    "   --catalog value, -c value  Specify the catalog name or ID.\n"
    "   --zipurl value             Provide a \".tgz\" file containing the offering.\n"
    "   --include-config           Optional: If provided, then all configurations values will be included and "
    "available to user during consumption.\n"
    "   \n";

// The namespace "catalog offering" with "create" and the namespace "catalog" with "offering
// create" name the same command, and the help must be identical byte for byte.
TEST_F(Executable, CommandHelpFromEitherNamespace) {
  auto viaNamespace = Run({"create", "--help"}, {{"ZOLTCLOUD_PLUGIN_NAMESPACE", "catalog offering"}});
  EXPECT_EQ(viaNamespace.status, 0);
  EXPECT_EQ(viaNamespace.out, kOfferingCreateHelp);
  EXPECT_EQ(viaNamespace.err, "");

  auto viaArgs = Run({"offering", "create", "--help"});
  EXPECT_EQ(viaArgs.status, 0);
  EXPECT_EQ(viaArgs.out, kOfferingCreateHelp);
}

// Only the start, some sections and the end are fixed, so other commands may be listed in between.
// Searching for adjoining sections in one string also checks their order.
TEST_F(Executable, NamespaceAloneShowsTheApplicationHelp) {
  auto o = Run({});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.starts_with("NAME:\n   zoltcloud catalog\n\nUSAGE:\n   orbisel [global options] command [command "
                                "options] [arguments...]\n"))
      << o.out;
  EXPECT_NE(o.out.find("\nDESCRIPTION:\n   Manage Zolt Cloud Catalogs.\n\nCOMMANDS:\n   ktsearch  "), std::string::npos);
  EXPECT_NE(o.out.find("\n   help, h   Shows a list of commands or help for one command\n\n"
                       "   Catalog Management Commands:\n     create  "),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("   Information Category:\n     offerings  zoltcloud catalog offerings --catalog CATALOG "
                       "[--output OUTPUT]\n\n   Offering Management Commands:\n     offering  \n"),
            std::string::npos)
      << o.out;
  EXPECT_TRUE(o.out.ends_with("GLOBAL OPTIONS:\n   --help, -h     show help\n   --version, -v  print the version\n"));
}

// An unknown command is not a failure: the status is 0, the message goes to standard error and the
// help of the level reached goes to standard output.
TEST_F(Executable, UnknownCommandListsTheLevel) {
  auto o = Run({"offering", "lsit"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "Command not found: 'zoltcloud catalog offering lsit'\n\n");
  EXPECT_TRUE(o.out.starts_with("NAME:\n   zoltcloud catalog offering - View and Modify offering.\n\nUSAGE:\n"
                                "   zoltcloud catalog offering command [command options] [arguments...]\n\nCOMMANDS:\n"
                                "   create              zoltcloud catalog offering create"))
      << o.out;
}

// The words after "SendCompletion" are what the user has typed. A partial command such as "cre"
// does not narrow the list, while a partial flag such as "--ca" does.
TEST_F(Executable, CompletionOfCommandsAndFlags) {
  auto commands = Run({"SendCompletion", "offering", "cre"});
  EXPECT_EQ(commands.status, 0);
  EXPECT_EQ(commands.out,
            "create\ndelete\nimport-version\nget\npreinstall\npreinstall-status\nvalidate\nvalidate-status\n"
            "publish-to-account\npublish-to-zolt\npublish-to-public\ndeprecate\nrestore\nsearch\ncreate-draft\n"
            "merge-draft\nrefresh-version\ndelete-version\ncategories\nadd-category\ncategory-options\nhelp\nh\n");

  auto flags = Run({"SendCompletion", "offering", "create", "--ca"});
  EXPECT_EQ(flags.status, 0);
  EXPECT_EQ(flags.out, "--catalog\n");
}

// Version 0.4.1 removes "offerings" from the top level and adds "list" under "offering"; both
// changes are checked in both directions.
TEST_F(Executable, BehaviourLevelChangesTheListedCommands) {
  auto before = Run({});
  EXPECT_NE(before.out.find("     offerings  "), std::string::npos);
  auto after = Run({}, {{"KT_BETA_VERSION", "0.4.1"}});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out.find("offerings"), std::string::npos) << after.out;

  auto level = Run({"offering"}, {{"KT_BETA_VERSION", "0.4.1"}});
  EXPECT_EQ(level.status, 0);
  EXPECT_NE(level.out.find("\n     list    zoltcloud catalog offering list --catalog CATALOG [--output OUTPUT]\n"),
            std::string::npos)
      << level.out;
  auto levelBefore = Run({"offering"});
  // Commands inside a category are indented by five blanks and others by three, so both forms must
  // be absent.
  EXPECT_EQ(levelBefore.out.find("\n     list "), std::string::npos);
  EXPECT_EQ(levelBefore.out.find("\n   list "), std::string::npos);
}

TEST_F(Executable, FirstTraceLineCarriesTheTimePrefix) {
  auto o = Run({"offering", "lsit"}, {{"ZOLTCLOUD_TRACE", "true"}});
  EXPECT_EQ(o.status, 0);
  auto firstLine = o.err.substr(0, o.err.find('\n'));
  // regex_match has to cover the entire line. The day may be padded with a blank, and the fraction
  // of a second has exactly six digits.
  EXPECT_TRUE(std::regex_match(firstLine, std::regex(R"(\[ [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.)"
                                                     R"([0-9]{6} \] running kantile plugin version 0.5.2 with behavior 0\.1)")))
      << firstLine;

  auto quiet = Run({"offering", "lsit"}, {{"ZOLTCLOUD_TRACE", "false"}});
  EXPECT_EQ(quiet.err, "Command not found: 'zoltcloud catalog offering lsit'\n\n");
}

// A flag error gives status 1 and writes to both streams: the usage text with help to standard
// output, the "FAILED" message to standard error.
TEST_F(Executable, ParseErrorsAndBadInput) {
  auto unknownFlag = Run({"offering", "create", "--nope"});
  EXPECT_EQ(unknownFlag.status, 1);
  EXPECT_TRUE(unknownFlag.out.starts_with("Incorrect Usage: flag provided but not defined: -nope\n\nNAME:\n"));
  EXPECT_EQ(unknownFlag.err, "FAILED\nflag provided but not defined: -nope\n\n");

  // Bytes that are not valid UTF-8 are echoed unchanged, and the stray flag after the unknown
  // command raises no error of its own.
  auto invalid = Run({"\xff\xfe", "--\xc3"});
  EXPECT_EQ(invalid.status, 0);
  EXPECT_EQ(invalid.err, "Command not found: 'zoltcloud catalog \xff\xfe'\n\n");

  // 1 MB of arguments (one argument may hold at most 128 KB on this system).
  std::vector<std::string> many(10, std::string(100 * 1024, 'q'));
  // Moves the long strings to indexes 1 to 10, so many[1] and many[2] below are both 102400
  // letters long.
  many.insert(many.begin(), "offering");
  auto huge = Run(many);
  EXPECT_EQ(huge.status, 0);
  EXPECT_TRUE(huge.err.starts_with("Command not found: 'zoltcloud catalog offering qqqq"));
  EXPECT_TRUE(huge.err.ends_with("qqqq'\n\n"));
  auto hugeFlag = Run({"offering", "create", "--catalog", many[1], "--" + many[2]});
  EXPECT_EQ(hugeFlag.status, 1);
  // A plain comparison with a cut-off message keeps a failure from printing two texts of 100 KB
  // each.
  EXPECT_TRUE(hugeFlag.err == "FAILED\nflag provided but not defined: -" + many[2] + "\n\n")
      << hugeFlag.err.substr(0, 200);
}

}  // namespace
