// ktsearch through the development host against the emulator: the service
// search with its columns, field paths, JSON and CSV, and the software search.
#include <gtest/gtest.h>

#include <regex>

#include "filters_support.h"
#include "host_fixture.h"

namespace e2e {
namespace {

const std::string kAmbiguous = "More than one catalog matches the name provided.";
// Has to match the command's text letter for letter, spelling included.
const std::string kSingleArgument =
    "Other than the flags available, you can provide only one search argument. If it's multpile words, put it in "
    "quotes";

// The cells of a table line (columns are separated by three or more blanks).
std::vector<std::string> Cells(const std::string& line) {
  // Three blanks are the minimum, so a name such as "Object Storage", with one blank inside, stays
  // one cell. An empty cell in the middle of a row merges into one wide gap and is not reported,
  // which moves the later cells to the left.
  static const std::regex gap("   +");
  std::vector<std::string> out;
  // The index -1 selects the text between the matches. A line that begins with a gap yields an
  // empty first piece, which is dropped.
  for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it)
    if (!it->str().empty()) out.push_back(*it);
  return out;
}

// Works on bytes, so "%C3%A9" becomes the two bytes of one UTF-8 letter, and "+" becomes a blank.
// A "%" with fewer than two characters after it is copied as it is; two characters that do not
// start a hex number make stoi throw.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own step then moves past the last of them.
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// zoltcloud catalog ARGS... run in `dir`; with `setup`, inside a private
// mount namespace after the shell commands `setup` ran there ("$1" is the
// directory), followed by the commands `after`.
ProcessResult CatalogIn(const Host& host, const std::string& dir, const std::vector<std::string>& args,
                        const std::string& setup = "", const std::string& after = "") {
  std::vector<std::string> argv;
  if (setup.empty()) {
    // "sh" fills $0 and the directory $1; after the shift, "$@" is the program with its arguments.
    // Since these are passed separately and not pasted into the script, they need no quoting.
    argv = {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir, ZOLTCLOUD_BINARY, "catalog"};
  } else {
    // The directory is entered after `setup`, because a shell already inside it would stay on the
    // folder beneath the new mount. There is no exec here, as `after` has to run once the program
    // ends; its status is kept in s so that `after` cannot hide it. An empty `after` becomes
    // "true", since two semicolons in a row would be a syntax error. If `setup` fails, the program
    // is skipped and the status is that of `setup`.
    argv = {"-m", "/bin/sh", "-c",
            setup + " && cd \"$1\" && shift && \"$@\"; s=$?; " + (after.empty() ? "true" : after) + "; exit $s",
            "sh", dir, ZOLTCLOUD_BINARY, "catalog"};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProcess(setup.empty() ? "/bin/sh" : "/usr/bin/unshare", argv, host.Env());
}

bool PrivateMountsWork() {
  // Tries a real mount and removes it again, because whether this is allowed depends on the rights
  // of the user and on the system.
  return testsupport::RunProcess("/usr/bin/unshare", {"-m", "/bin/sh", "-c",
                                                      "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" "
                                                      "&& umount \"$d\" && rmdir \"$d\""},
                                 {})
             .status == 0;
}

class KtSearch : public ::testing::Test {
 protected:
  // Declared before log_, which places its file in this directory.
  testsupport::TempDir dir_;
  // Records requests only for a host that is started with log_.Args().
  RequestLog log_{dir_.path() + "/requests.log"};
};

TEST_F(KtSearch, ServiceTableWithChosenColumnsInTheirOwnOrder) {
  Host host(log_.Args());
  // The columns are asked for as "tags,group" but appear as Group and Tags: the option selects
  // columns and does not order them.
  auto r = host.Catalog({"ktsearch", "storage", "--col", "tags,group"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = TrimmedLines(r.out);
  // Guards the accesses up to lines[3] below.
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "Getting offerings...");
  EXPECT_EQ(lines[1], "OK");
  EXPECT_EQ(Cells(lines[2]), (std::vector<std::string>{"Name", "ID", "Kind", "Group", "Tags"}));
  auto row = Cells(lines[3]);
  ASSERT_EQ(row.size(), 5u) << lines[3];
  EXPECT_EQ(row[0], "Object Storage");
  EXPECT_EQ(row[2], "service");
  EXPECT_EQ(row[3], "false");
  // The tags are joined by a comma without a blank, so they stay one cell.
  EXPECT_EQ(row[4], "storage,rc_compatible");

  r = host.Catalog({"ktsearch", "databases", "--col", "provider", "--sort-by", "name", "--reverse"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  lines = TrimmedLines(r.out);
  // Two status lines, the header and two rows. An exact count is needed, since the reversed order
  // is judged by the positions of the two names.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(Cells(lines[2]), (std::vector<std::string>{"Name", "ID", "Kind", "Provider"}));
  EXPECT_EQ(Cells(lines[3])[0], "Databases for Redis");
  EXPECT_EQ(Cells(lines[4])[0], "Databases for PostgreSQL");
  EXPECT_EQ(Cells(lines[4])[3], "Zolt");
}

TEST_F(KtSearch, RequestCarriesTheQueryAsTypedAndJSONModeWritesThePage) {
  Host host;
  // Holds characters that have a meaning in a URL (blank, slash, ampersand, plus, hash) and two
  // UTF-8 letters of two bytes each.
  const std::string typed = "a b/c&d+e#f \xc3\xa9t\xc3\xa9";
  auto r = host.Catalog({"ktsearch", typed, "--region", "us-south,eu-de", "--tag", "ai", "--sort-by", "name",
                         "--reverse", "--global", "--output", "JSON"},
                        {{"ZOLTCLOUD_TRACE", "true"}});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // With the trace switched on, the request line appears on standard error. Each region becomes a
  // term of its own, so "us-south,eu-de" gives geo:us-south and geo:eu-de; the tag and active:true
  // follow. The blank is sent as %20 and the typed plus as %2B, so the two cannot be confused.
  EXPECT_NE(r.err.find("GET /api/v1/?catalog=true&include=true&descending=true&global=true"
                       "&q=a%20b%2Fc%26d%2Be%23f%20%C3%A9t%C3%A9%20geo:us-south%20geo:eu-de%20tag:ai%20active:true"
                       "&sort-by=name HTTP/1.1"),
            std::string::npos)
      << r.err;
  // The service read the same text back: its paging link carries the query.
  JSON page = JSON::parse(r.out, nullptr, false);
  // Parsing fails if anything but the page is on standard output, so this already rules out stray
  // text around it.
  ASSERT_TRUE(page.is_object()) << r.out;
  std::string first = page.value("first", "");
  auto q = first.find("&q=");
  ASSERT_NE(q, std::string::npos) << first;
  // Skips the three characters of "&q=" and stops at the next "&". If there is none, the computed
  // length is larger than the rest, and substr cuts it at the end of the text.
  std::string value = first.substr(q + 3, first.find('&', q + 3) - q - 3);
  EXPECT_EQ(PercentDecode(value), typed + " geo:us-south geo:eu-de tag:ai active:true");
  EXPECT_EQ(r.out.find("Getting offerings"), std::string::npos);
  EXPECT_EQ(r.out.find("OK"), std::string::npos);
}

// The first row has a valid column before the wrong one: the message must name "Group" alone, and
// the capital letter is enough to have it refused.
TEST_F(KtSearch, ArgumentChecksComeBeforeAnyRequest) {
  Host host(log_.Args());
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"ktsearch", "db", "--col", "tags,Group"},
       "Unsupported column Group. The valid inputs are: group provider tags"},
      {{"ktsearch", "db", "--col", "name"}, "Unsupported column name. The valid inputs are: group provider tags"},
      {{"ktsearch", "two", "words"}, kSingleArgument},
      {{"ktsearch", "--type", "software", "two", "words"}, kSingleArgument},
  };
  for (const auto& c : cases) {
    log_.Mark();
    auto r = host.Catalog(c.args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << Describe(r);
    EXPECT_EQ(r.out.find("Getting offerings"), std::string::npos) << Describe(r);
    // The whole log must be empty, so no request of any kind went out before the arguments were
    // checked.
    EXPECT_EQ(log_.Since(), std::vector<std::string>{});
  }
  // The two words in quotes are one query text.
  auto r = host.Catalog({"ktsearch", "object storage"});
  // Shows that the limit counts arguments and not words.
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("Object Storage"), std::string::npos) << Describe(r);
}

TEST_F(KtSearch, FieldPathsShowValuesAndReportWhatCannotBeShown) {
  const std::string objects = dir_.path() + "/objects.json";
  // One object with a value of each sort: text, whole number, fraction, array and nested object.
  // It has no metadata.rc_compatible and no "missing", so both paths lead to absent members.
  std::ofstream(objects) << R"([{"id": "fp-1", "name": "fieldpaths", "kind": "service", "active": true,
      "provider": {"name": "Zolt"}, "tags": ["a"], "children": [], "metadata": {"service": {"count": 42, "ratio": 0.5}},
      "overview_ui": {"en": {"display_name": "Field Paths"}}}])";
  Host host({"--pandex-objects", objects});
  // With --fields even CSV output prints a table and no file.
  auto r = CatalogIn(host, dir_.path(),
                     {"ktsearch", "fieldpaths", "--output", "csv", "--fields",
                      "name,tags,provider.name.x,metadata.service.count,metadata.service.ratio,metadata.rc_compatible,"
                      "missing.member,children,overview_ui.en.display_name"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The command runs inside dir_, which is where a results file would have landed.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/results.csv"));
  auto lines = TrimmedLines(r.out);
  // One line of status, two complaints about arrays, the header and one row.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "OK");
  EXPECT_EQ(lines[1], "Invalid property: tags. Property must be a something convertable to a string");
  EXPECT_EQ(lines[2], "Invalid property: children. Property must be a something convertable to a string");
  // A heading is the last part of the path with a capital first letter: metadata.service.count
  // becomes Count. The path provider.name.x goes one step beyond a text, and the row shows that
  // text, "Zolt", under X. The absent rc_compatible is shown as "false", unlike the absent
  // missing.member, which stays empty.
  EXPECT_EQ(Cells(lines[3]), (std::vector<std::string>{"ID", "Name", "Tags", "X", "Count", "Ratio", "Rc_compatible",
                                                       "Member", "Children", "Display_name"}));
  // The array and the object are left out, so the row is two cells shorter
  // and its later cells move left; the missing member is an empty cell.
  EXPECT_EQ(Cells(lines[4]),
            (std::vector<std::string>{"fp-1", "fieldpaths", "Zolt", "42", "0.5", "false", "Field Paths"}));
  // "false" fills the Ratio column; the empty cell takes the width of the
  // Rc_compatible column.
  EXPECT_NE(lines[4].find("false" + std::string(3 + std::string("Rc_compatible").size() + 3, ' ') + "Field Paths"),
            std::string::npos)
      << lines[4];
}

TEST_F(KtSearch, CSVReadBackByACSVReaderWithEveryCellEqual) {
  // The file is checked with an independent CSV reader, so a quoting mistake cannot be hidden by
  // the same mistake in the reading code.
  if (system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 to read the file back";
  const std::string objects = dir_.path() + "/objects.json";
  JSON weird = JSON::array();
  auto add = [&](std::string id, std::string name, std::string kind, bool group, std::string provider,
                 std::vector<std::string> tags) {
    // The word "weird" in each display name lets one query find all the objects.
    weird.push_back({{"id", id}, {"name", name}, {"kind", kind}, {"active", true}, {"group", group},
                     {"provider", {{"name", provider}}}, {"tags", tags},
                     {"overview_ui", {{"en", {{"display_name", "weird " + id}}}}}});
  };
  // Each row has cells that are easily damaged: commas, leading blanks or tabs, quotes, both kinds
  // of line break, a backslash with a dot, and empty texts. Two tags are joined as "x,y", so that
  // cell contains the separator itself.
  add("weird-1", "comma, name", "service", true, " leading blank", {"x", "y"});
  add("weird-2", "say \"hi\"", "line\nfeed", false, "\\.", {"\\."});
  add("weird-3", "\tTab first", "cr\r\nlf", false, "", {});
  add("weird-4", "plain", "\\.x", true, "Zolt", {"z"});
  std::ofstream(objects) << weird.dump();
  Host host({"--pandex-objects", objects});

  // Longer than the new content, so that writing over the old file without shortening it would
  // leave a visible tail.
  std::ofstream(dir_.path() + "/results.csv") << "old results that must be replaced, much longer than the new ones\n";
  auto r = CatalogIn(host, dir_.path(), {"ktsearch", "weird", "--output", "CSV", "--col", "provider,tags,group"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "OK\nSuccessfully created 'results.csv'\n");

  // newline='' stops Python from translating line ends, which would turn the "\r\n" inside a cell
  // into "\n". The rows come back as JSON, so the comparison is made cell by cell.
  auto read = testsupport::RunProcess(
      "/usr/bin/python3",
      {"-c", "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))",
       dir_.path() + "/results.csv"},
      {});
  ASSERT_EQ(read.status, 0) << read.err;
  // The file says "Id" where the table on the screen says "ID". The columns again keep their fixed
  // order and not that of --col.
  EXPECT_EQ(JSON::parse(read.out, nullptr, false), JSON::parse(R"([
      ["Id", "Name", "Kind", "Group", "Provider", "Tags"],
      ["weird-1", "comma, name", "service", "true", " leading blank", "x,y"],
      ["weird-2", "say \"hi\"", "line\nfeed", "false", "\\.", "\\."],
      ["weird-3", "\tTab first", "cr\r\nlf", "false", "", ""],
      ["weird-4", "plain", "\\.x", "true", "Zolt", "z"]])"))
      << ReadText(dir_.path() + "/results.csv");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename());
  // Directory entries come in no defined order.
  std::sort(left.begin(), left.end());
  // A temporary file left beside the result would show up in this list.
  EXPECT_EQ(left, (std::vector<std::string>{"objects.json", "results.csv"})) << "no leftovers";
}

TEST_F(KtSearch, CSVFailuresOnAReadOnlyOrFullFileSystem) {
  // Mounting needs rights that many build machines do not give, so the test is skipped there
  // rather than failed.
  if (!PrivateMountsWork()) GTEST_SKIP() << "no private mount namespace with tmpfs on this machine";
  Host host;
  const std::string dir = dir_.path() + "/mnt";
  std::filesystem::create_directory(dir);

  auto r = CatalogIn(host, dir, {"ktsearch", "storage", "--output", "csv"},
                     "mount -t tmpfs -o ro,size=64k tmpfs \"$1\"");
  // On a read-only mount the file cannot even be created, which has a message of its own,
  // different from the one for a failed write below.
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("Error Creating CSV File. Try again"), std::string::npos) << Describe(r);
  EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << Describe(r);

  // Full: the few lines fit the 4096-byte buffer, so the failure shows only
  // when the file is flushed and closed. The previous file stays whole.
  r = CatalogIn(host, dir, {"ktsearch", "storage", "--output", "csv"},
                "mount -t tmpfs -o size=64k tmpfs \"$1\" && printf 'old\\n' > \"$1/results.csv\" && "
                "{ dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null || true; }",
                "rm fill; printf 'left:'; ls -A; printf 'kept:'; cat results.csv");
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("Error Writing to File. Try again"), std::string::npos) << Describe(r);
  EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << Describe(r);
  // dd without a count writes until the 64k are used up and then fails, hence the "|| true" in the
  // setup. Afterwards the fill file is removed first, so the listing shows just what the command
  // left; ls -A would also reveal a hidden temporary file. "old" proves that the earlier results
  // survived.
  EXPECT_NE(r.out.find("left:results.csv\nkept:old\n"), std::string::npos) << Describe(r);
}

TEST_F(KtSearch, SoftwareSearchOfThePublicCatalogAndOfOnePrivateCatalog) {
  Host host(log_.Args());
  // Without a query text: the headers only.
  auto r = host.Catalog({"ktsearch", "--type", "software"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The software search prints no "OK" line, unlike the service search; that difference is used
  // further down to tell which of the two ran.
  EXPECT_EQ(TrimmedLines(r.out), (std::vector<std::string>{"Getting offerings...", "Name   ID   Category"}));

  r = host.Catalog({"ktsearch", "--type", "software", "--output", "json"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  JSON page = JSON::parse(r.out, nullptr, false);
  std::vector<std::string> names;
  for (const auto& o : page["resources"]) names.push_back(o["name"]);
  // With JSON output the same search without a text does return offerings, although the table
  // shows none.
  EXPECT_NE(std::find(names.begin(), names.end(), "nginx-ingress"), names.end()) << r.out;
  EXPECT_NE(std::find(names.begin(), names.end(), "ml-notebooks"), names.end()) << r.out;

  // One row per matching category tag, in the order of the categories.
  r = host.Catalog({"ktsearch", "NGINX", "--type", "software"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  auto lines = TrimmedLines(r.out);
  // The status line, the header and two rows for one offering. The query in capitals finds the
  // name in small letters.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(Cells(lines[1]), (std::vector<std::string>{"Name", "ID", "Category"}));
  EXPECT_EQ(Cells(lines[2])[0], "nginx-ingress");
  EXPECT_EQ(Cells(lines[2])[2], "Containers");
  EXPECT_EQ(Cells(lines[3])[2], "Networking");

  // A named catalog with any type runs the software search of that catalog;
  // two tags of one category give two rows.
  r = host.Catalog({"ktsearch", "shipper", "--catalog", "production apps", "--type", "services"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  lines = TrimmedLines(r.out);
  // Two rows of the same category are expected, so the rows must not be reduced to distinct ones.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(Cells(lines[2])[2], "Logging and Monitoring");
  EXPECT_EQ(Cells(lines[3])[2], "Logging and Monitoring");

  // A capital S is not the software type.
  r = host.Catalog({"ktsearch", "storage", "--type", "Software"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The "OK" line and the service's name show that the type is compared with regard to case, and
  // that this spelling runs the service search.
  EXPECT_NE(r.out.find("OK"), std::string::npos);
  EXPECT_NE(r.out.find("Object Storage"), std::string::npos);

  struct Case {
    std::string catalog, error;
  } cases[] = {{"nothing like this", kCatalogNotFound}, {"production", kAmbiguous}};
  for (const auto& c : cases) {
    // "production" fits more than one catalog and is refused, while "production apps" above was
    // enough to pick a single one.
    r = host.Catalog({"ktsearch", "x", "--catalog", c.catalog});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << Describe(r);
  }
}

TEST_F(KtSearch, SoftwareSearchWithCategoriesOfTheWrongShape) {
  const std::string categories = dir_.path() + "/categories.json";
  // Valid JSON of the wrong kind, an object where a list is expected, so the failure comes from
  // the check of the shape and not from the parser.
  std::ofstream(categories) << R"({"not": "a list"})";
  Host host({"--categories", categories});
  auto r = host.Catalog({"ktsearch", "nginx", "--type", "software"});
  // An unreadable category list has to end in an error; a table without rows would look like a
  // search that found nothing.
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("The category service answered in a form that cannot be read (at /)."), std::string::npos)
      << Describe(r);
}

}  // namespace
}  // namespace e2e
