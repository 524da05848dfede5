// CSV export: cell quoting, the columns, and the file that replaces
// results.csv whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugin/errors/errors.h"
#include "plugin/views/csv.h"
#include "process.h"
#include "sdk/terminal/color.h"

namespace {

namespace fs = std::filesystem;

kt::models::PXobject Object(std::string id, std::string name, std::string kind) {
  kt::models::PXobject o;
  o.ID = std::move(id);
  o.Name = std::move(name);
  o.Kind = std::move(kind);
  return o;
}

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
  for (const auto& c : cases) EXPECT_EQ(kt::views::CSVCell(c.in), c.out) << c.in;
}

TEST(CSV, FixedColumnsThenTheChosenOnesInTheirOwnOrder) {
  auto a = Object("id-1", "alpha", "service");
  a.Group = true;
  a.Provider.Name = "Zolt";
  a.Tags = {"a", "b"};
  auto b = Object("id-2", "beta", "iaas");
  EXPECT_EQ(kt::views::CSVText({a, b}, {}), "Id,Name,Kind\nid-1,alpha,service\nid-2,beta,iaas\n");
  // The set's order does not matter; unknown keys are ignored.
  EXPECT_EQ(kt::views::CSVText({a, b}, {"tags", "bogus", "group"}),
            "Id,Name,Kind,Group,Tags\nid-1,alpha,service,true,\"a,b\"\nid-2,beta,iaas,false,\n");
  EXPECT_EQ(kt::views::CSVText({a}, {"provider"}), "Id,Name,Kind,Provider\nid-1,alpha,service,Zolt\n");
  EXPECT_EQ(kt::views::CSVText({}, {"group"}), "Id,Name,Kind,Group\n");
}

class CSVFile : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk::terminal::SetColorsEnabledForTesting(false);
    old_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_); }

  // Names in the working directory.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
  fs::path old_;
  std::istringstream in_;
  std::ostringstream out_, err_;
  std::shared_ptr<sdk::terminal::UI> ui_ = sdk::terminal::NewUI(in_, out_, err_);
};

TEST_F(CSVFile, ReplacesAnExistingFileAndSaysSoAfterwards) {
  std::ofstream("results.csv") << "an older and much longer content that must not survive\n";
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(Read("results.csv"), "Id,Name,Kind\ni,n,k\n");
  EXPECT_EQ(out_.str(), "Successfully created 'results.csv'\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"results.csv"});

  // Created with 0666 before the process's mask.
  mode_t mask = umask(0);
  umask(mask);
  struct stat info{};
  ASSERT_EQ(stat("results.csv", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(CSVFile, EmptyListGivesTheHeaderLine) {
  ASSERT_TRUE(kt::views::SaveToCSV(*ui_, {}, {"provider"}));
  EXPECT_EQ(Read("results.csv"), "Id,Name,Kind,Provider\n");
}

TEST_F(CSVFile, LargeExportIsWrittenWhole) {
  std::vector<kt::models::PXobject> many;
  for (int i = 0; i < 5000; ++i) many.push_back(Object("id-" + std::to_string(i), "name, " + std::to_string(i), "k"));
  ASSERT_TRUE(kt::views::SaveToCSV(*ui_, many, {}));
  EXPECT_EQ(Read("results.csv"), kt::views::CSVText(many, {}));
}

TEST_F(CSVFile, NoFileCanBeMadeIsTheCreationError) {
  // The working directory is gone: nothing can be created in it.
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(fs::path(dir_.path()) / "gone");
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(kt::errors::Is(st.error(), kt::errors::ErrCreatingCSVFile()));
  EXPECT_EQ(st.error().message, "Error Creating CSV File. Try again");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CSVFile, FailureAfterWritingLeavesTheOldFileAndNoLeftovers) {
  // A directory holds the name: the finished file cannot take it.
  fs::create_directory("results.csv");
  std::ofstream("results.csv/keep") << "kept";
  auto st = kt::views::SaveToCSV(*ui_, {Object("i", "n", "k")}, {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(kt::errors::Is(st.error(), kt::errors::ErrWritingFile()));
  EXPECT_EQ(st.error().message, "Error Writing to File. Try again");
  EXPECT_EQ(out_.str(), "") << "no success line for a file that was not written";
  EXPECT_EQ(Files(), std::vector<std::string>{"results.csv"});
  EXPECT_EQ(Read("results.csv/keep"), "kept");
}

}  // namespace
