// CSV export: cell quoting, the columns, and the file that replaces
// results.csv whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

#include "plugin/errors/errors.h"
#include "plugin/views/csv.h"
#include "process.h"
#include "signal_child.h"
#include "sdk/terminal/color.h"

namespace {

namespace fs = std::filesystem;

// Sets just the three fields behind the fixed columns; a test that needs the optional columns
// fills in the rest itself.
kt::models::PXobject Object(std::string id, std::string name, std::string kind) {
  kt::models::PXobject o;
  o.ID = std::move(id);
  o.Name = std::move(name);
  o.Kind = std::move(kind);
  return o;
}

// Binary mode keeps line ends and odd bytes as they are on disk, so comparisons see the exact
// content.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CSV, CellsAreQuotedOnlyWhereTheFormatNeedsIt) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"\xc2\xa0no-break", "\"\xc2\xa0no-break\""},      // U+00A0
      {"\xe3\x80\x80ideographic", "\"\xe3\x80\x80ideographic\""},  // U+3000
      {"trail ", "trail "},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"x\\.", "x\\."},
      {"\xff", "\xff"},
  };
  // A comma, a quote, a line feed, a carriage return or leading white space (Unicode blanks
  // included) forces quotes, and inner quotes are doubled. A trailing blank does not.
  // Backslash-dot is quoted only when it is the whole cell, and a byte that is not valid UTF-8
  // passes through unchanged.
  for (const auto& c : cases) EXPECT_EQ(kt::views::CSVCell(c.in), c.out) << c.in;
}

TEST(CSV, FixedColumnsThenTheChosenOnesInTheirOwnOrder) {
  auto a = Object("id-1", "alpha", "service");
  a.Group = true;
  a.Provider.Name = "Zolt";
  a.Tags = {"a", "b"};
  auto b = Object("id-2", "beta", "iaas");
  // With no chosen columns only the three fixed ones appear, although the first object has a group
  // flag, a provider and tags.
  EXPECT_EQ(kt::views::CSVText({a, b}, {}), "Id,Name,Kind\nid-1,alpha,service\nid-2,beta,iaas\n");
  // The set's order does not matter; unknown keys are ignored.
  EXPECT_EQ(kt::views::CSVText({a, b}, {"tags", "bogus", "group"}),
            "Id,Name,Kind,Group,Tags\nid-1,alpha,service,true,\"a,b\"\nid-2,beta,iaas,false,\n");
  EXPECT_EQ(kt::views::CSVText({a}, {"provider"}), "Id,Name,Kind,Provider\nid-1,alpha,service,Zolt\n");
  // The header does not depend on there being rows: an empty list still names the chosen columns.
  EXPECT_EQ(kt::views::CSVText({}, {"group"}), "Id,Name,Kind,Group\n");
}

// SaveToCSV takes no path and writes results.csv into the working directory, so each test runs
// inside its own temporary directory.
class CSVFile : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk::terminal::SetColorsEnabledForTesting(false);
    old_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  // Runs before the members are destroyed, so the process has left dir_ by the time its destructor
  // runs.
  void TearDown() override { fs::current_path(old_); }

  // Names in the working directory.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order; sorting makes the list comparable with a
    // literal.
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
  fs::path old_;
  std::istringstream in_;
  std::ostringstream out_, err_;
  // Declared after the three streams it is built on: members are created in this order and
  // destroyed in reverse, so the streams exist for as long as this member does.
  std::shared_ptr<sdk::terminal::UI> ui_ = sdk::terminal::NewUI(in_, out_, err_);
};

TEST_F(CSVFile, ReplacesAnExistingFileAndSaysSoAfterwards) {
  // The old content is longer than the new one, so overwriting without truncating would leave a
  // tail that the comparison below would catch.
  std::ofstream("results.csv") << "an older and much longer content that must not survive\n";
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(Read("results.csv"), "Id,Name,Kind\ni,n,k\n");
  EXPECT_EQ(out_.str(), "Successfully created 'results.csv'\n");
  // A single name also proves that no helper file is left beside the result.
  EXPECT_EQ(Files(), std::vector<std::string>{"results.csv"});

  // Created with 0666 before the process's mask.
  mode_t mask = umask(0);
  // The mask can only be read by setting a new one, so the old value is put back at once.
  umask(mask);
  struct stat info{};
  ASSERT_EQ(stat("results.csv", &info), 0);
  // With a mask of 022, for example, the file has to come out as 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(CSVFile, EmptyListGivesTheHeaderLine) {
  ASSERT_TRUE(kt::views::SaveToCSV(*ui_, {}, {"provider"}));
  EXPECT_EQ(Read("results.csv"), "Id,Name,Kind,Provider\n");
}

TEST_F(CSVFile, LargeExportIsWrittenWhole) {
  std::vector<kt::models::PXobject> many;
  // The comma in each name makes the quoting run on all 5000 rows, not just the copying.
  for (int i = 0; i < 5000; ++i) many.push_back(Object("id-" + std::to_string(i), "name, " + std::to_string(i), "k"));
  ASSERT_TRUE(kt::views::SaveToCSV(*ui_, many, {}));
  EXPECT_EQ(Read("results.csv"), kt::views::CSVText(many, {}));
}

TEST_F(CSVFile, NoFileCanBeMadeIsTheCreationError) {
  // The working directory is gone: nothing can be created in it.
  fs::create_directory("gone");
  // The process stands in the directory while it is removed, which leaves it with a working
  // directory that no longer has a name.
  fs::current_path("gone");
  fs::remove(fs::path(dir_.path()) / "gone");
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(kt::errors::Is(st.error(), kt::errors::ErrCreatingCSVFile()));
  EXPECT_EQ(st.error().message, "Error Creating CSV File. Try again");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CSVFile, ADirectoryInTheWayIsTheCreationErrorAndLeavesNothing) {
  fs::create_directory("results.csv");
  // Makes the directory non-empty; reading this file back at the end shows that the failed export
  // did not touch its content.
  std::ofstream("results.csv/keep") << "kept";
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(kt::errors::Is(st.error(), kt::errors::ErrCreatingCSVFile()));
  EXPECT_EQ(st.error().message, "Error Creating CSV File. Try again");
  EXPECT_EQ(out_.str(), "") << "no success line for a file that was not written";
  // The failed attempt must also clear up after itself: only the directory remains.
  EXPECT_EQ(Files(), std::vector<std::string>{"results.csv"});
  EXPECT_EQ(Read("results.csv/keep"), "kept");
}

// The file replaced keeps its permission bits and its owner, as a user's
// own file edited in place would.
TEST_F(CSVFile, AReplacedFileKeepsItsModeAndOwner) {
  // Giving a file to another user needs root, so ownership is set and checked only then; the mode
  // is checked for everyone.
  const bool root = ::geteuid() == 0;
  // 0444 matters most: an ordinary user cannot open such a file for writing, yet the export has to
  // succeed. The others differ from what a usual mask would give a new file.
  for (const mode_t mode : {0600, 0640, 0444, 0751}) {
    SCOPED_TRACE(mode);
    fs::remove("results.csv");
    std::ofstream("results.csv") << "old\n";
    ASSERT_EQ(::chmod("results.csv", mode), 0);
    if (root) {
      // The user and group numbers differ, so swapping them would show.
      ASSERT_EQ(::chown("results.csv", 65534, 65533), 0);
    }
    auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
    ASSERT_TRUE(st) << st.error().message;
    struct stat info {};
    // lstat looks at the entry itself, so a link left in its place would not pass for the file.
    ASSERT_EQ(::lstat("results.csv", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65533u);
    }
    EXPECT_EQ(Read("results.csv"), "Id,Name,Kind\ni,n,k\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"results.csv"});
  }
}

// A link named results.csv (planted in a shared folder, say) does not
// redirect the write: it is replaced by a new regular file.
TEST_F(CSVFile, ASymbolicLinkIsReplacedAndItsTargetLeftAlone) {
  std::ofstream("elsewhere") << "someone else's data\n";
  // A mode narrower than a new file usually gets, so that taking it over from the target would be
  // noticed below.
  ASSERT_EQ(::chmod("elsewhere", 0600), 0);
  fs::create_symlink("elsewhere", "results.csv");
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(Read("elsewhere"), "someone else's data\n");
  EXPECT_FALSE(fs::is_symlink("results.csv"));
  EXPECT_EQ(Read("results.csv"), "Id,Name,Kind\ni,n,k\n");
  mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(::lstat("results.csv", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the mode of a new file, not the target's";
  EXPECT_EQ(Files(), (std::vector<std::string>{"elsewhere", "results.csv"}));
}

// A signal at a random moment of an export leaves the old results.csv or
// the new one, no temporary file, and ends the process as it always would.
TEST_F(CSVFile, ASignalDuringTheExportLeavesNoTemporaryFile) {
  std::vector<kt::models::PXobject> many;
  for (int i = 0; i < 20000; ++i) many.push_back(Object("id-" + std::to_string(i), "name " + std::to_string(i), "k"));
  const std::string whole = kt::views::CSVText(many, {});
  // One row against 20000: the old and the new content can be told apart, and a partly written
  // file equals neither.
  const std::string shorter = kt::views::CSVText({Object("i", "n", "k")}, {});
  std::ofstream("results.csv") << shorter;

  const unsigned seed = std::random_device{}();
  // Printed with a failure, so the same series of pauses can be produced again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // In microseconds, so the signal may come up to 6 milliseconds in.
  std::uniform_int_distribution<int> pause(0, 6000);
  // Four signals with eight rounds each. The file is not reset in between: once an export has gone
  // through, later rounds start from the full content.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE("signal " + std::to_string(sig) + " round " + std::to_string(round));
      const auto end = testsupport::SignalDuringWork(
          [] {}, [&] { (void)kt::views::SaveToCSV(*ui_, many, {}); }, std::chrono::microseconds(pause(rng)), {sig});
      ASSERT_FALSE(end.timedOut);
      // The process has to die from the signal itself, not exit with a status of its own after
      // clearing up.
      EXPECT_EQ(end.signal, sig) << "exit status " << end.exitStatus;
      // Stops the test at the first leftover, which would otherwise be reported again in each
      // later round.
      ASSERT_EQ(Files(), std::vector<std::string>{"results.csv"});
      const std::string now = Read("results.csv");
      EXPECT_TRUE(now == whole || now == shorter) << now.size() << " bytes";
    }
  }
}

}  // namespace
