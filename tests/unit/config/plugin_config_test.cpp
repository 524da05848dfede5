// The plug-in's own configuration file.
#include "config_test_util.h"
#include "sdk/plugin/plugin_config.h"

namespace {

using cfgtest::Mode;
using cfgtest::ReadFile;
using cfgtest::TempDir;
using cfgtest::WriteFile;
using nlohmann::json;
using sdk::plugin::AsPluginConfigInvalidTypeError;
using sdk::plugin::loadPluginConfigFromPath;

// Neither the plug-in directory nor the file exists at the start, so a test that needs content
// writes it first.
class PluginConfigTest : public ::testing::Test {
 protected:
  std::string dir() const { return tmp_ / "plugins/kantile"; }
  std::string path() const { return dir() + "/config.json"; }
  TempDir tmp_;
};

TEST_F(PluginConfigTest, FirstReadCreatesTheFileHoldingAnEmptyObject) {
  auto cfg = loadPluginConfigFromPath(path());
  // Creating the object leaves the disk alone. The query that follows makes the directory and the
  // file, and so must come after this check.
  EXPECT_FALSE(cfgtest::fs::exists(dir()));
  EXPECT_FALSE(cfg->Exists("latest-prod-version"));
  EXPECT_EQ(ReadFile(path()), "{}");
  // Mode() gives 0xFFFF when the path cannot be examined, so a missing directory or file cannot
  // pass these checks.
  EXPECT_EQ(Mode(dir()), 0700u);
  EXPECT_EQ(Mode(path()), 0600u);
}

TEST_F(PluginConfigTest, SetWritesSortedKeysWithTwoSpaceIndentation) {
  auto cfg = loadPluginConfigFromPath(path());
  ASSERT_TRUE(cfg->Set("latest-prod-version-checked", "2021-03-04T10:15:00+01:00"));
  ASSERT_TRUE(cfg->Set("latest-prod-version", "0.6.0"));
  // A double without a fraction is written as plain digits, with no exponent and no ".0", as the
  // expected text below shows.
  ASSERT_TRUE(cfg->Set("interval", 86400000000000.0));
  EXPECT_EQ(ReadFile(path()),
            "{\n"
            "  \"interval\": 86400000000000,\n"
            "  \"latest-prod-version\": \"0.6.0\",\n"
            "  \"latest-prod-version-checked\": \"2021-03-04T10:15:00+01:00\"\n"
            "}");

  // A later process reads them back; keys of the file are kept on the next save.
  auto again = loadPluginConfigFromPath(path());
  // The second object shares no memory with the first, so the value it returns has come from the
  // file. Erasing one of three keys through it must then leave the other two on disk.
  EXPECT_EQ(again->GetString("latest-prod-version").value, "0.6.0");
  ASSERT_TRUE(again->Erase("interval"));
  EXPECT_EQ(json::parse(ReadFile(path())).size(), 2u);
}

TEST_F(PluginConfigTest, EraseOfAnAbsentKeySavesTheFileUnchanged) {
  WriteFile(path(), R"({"b": 1, "a": "x"})");
  auto cfg = loadPluginConfigFromPath(path());
  ASSERT_TRUE(cfg->Erase("missing"));
  // Keys and values are unchanged, but the bytes are not: the save sorts "a" before "b" and
  // spreads the object over indented lines.
  EXPECT_EQ(ReadFile(path()), "{\n  \"a\": \"x\",\n  \"b\": 1\n}");
}

// Numbers given as text are read with their prefix: "0x1F" is 31, "017" and "0o17" are 1 * 8 + 7 =
// 15, and "0b101" is 5. Single underscores between digits, or right after the prefix, are skipped,
// so "1_000" is 1000 and "0x_ff" is 255.
TEST_F(PluginConfigTest, TypedGettersConvertWhatTheFileHolds) {
  WriteFile(path(), R"({
    "text": "plain", "true": true, "three": 3, "half": 0.5, "twoNine": 2.9, "minusTwoNine": -2.9,
    "big": 1e21, "boolText": "T", "falseText": "False", "hex": "0x1F", "octal": "017", "octalPrefix": "0o17",
    "binary": "0b101", "under": "1_000", "hexUnder": "0x_ff", "negative": "-42", "floatText": "1.5e3",
    "nums": [1, 2.9, "3"], "mixed": ["a", true, 3, 0.25], "map": {"a": "x", "b": 2, "c": false},
    "null": null})");
  auto cfg = loadPluginConfigFromPath(path());

  EXPECT_EQ(cfg->GetString("text").value, "plain");
  EXPECT_EQ(cfg->GetString("three").value, "3");
  EXPECT_EQ(cfg->GetString("half").value, "0.5");
  EXPECT_EQ(cfg->GetString("true").value, "true");
  // A large double becomes text as full digits and not as "1e+21".
  EXPECT_EQ(cfg->GetString("big").value, "1000000000000000000000");

  const struct {
    const char* key;
    bool value;
  } bools[] = {{"true", true}, {"boolText", true}, {"falseText", false}};
  for (const auto& c : bools) {
    // The default is the opposite of the expected value, so a getter that fell back to it would
    // fail the comparison.
    auto got = cfg->GetBoolWithDefault(c.key, !c.value);
    EXPECT_TRUE(got.ok()) << c.key;
    EXPECT_EQ(got.value, c.value) << c.key;
  }

  // Fractions are cut toward zero: 2.9 gives 2, and -2.9 gives -2 rather than -3.
  const struct {
    const char* key;
    int64_t value;
  } ints[] = {{"three", 3},   {"twoNine", 2},     {"minusTwoNine", -2}, {"hex", 31},      {"octal", 15},
              {"octalPrefix", 15}, {"binary", 5}, {"under", 1000},      {"hexUnder", 255}, {"negative", -42}};
  for (const auto& c : ints) {
    auto got = cfg->GetInt(c.key);
    EXPECT_TRUE(got.ok()) << c.key;
    EXPECT_EQ(got.value, c.value) << c.key;
  }

  EXPECT_EQ(cfg->GetFloat("floatText").value, 1500.0);
  EXPECT_EQ(cfg->GetFloat("three").value, 3.0);
  // List elements are converted one by one under the same rules as single values: 2.9 becomes 2
  // and the text "3" becomes 3.
  EXPECT_EQ(cfg->GetIntSlice("nums").value, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(cfg->GetStringSlice("mixed").value, (std::vector<std::string>{"a", "true", "3", "0.25"}));
  EXPECT_EQ(cfg->GetFloatSlice("nums").value, (std::vector<double>{1, 2.9, 3}));
  // This getter keeps the values as the file has them, so b is still a number. The one below turns
  // them into text, where b is "2" and c is "false".
  EXPECT_EQ(cfg->GetStringMap("map").value["b"], 2);
  EXPECT_EQ(cfg->GetStringMapString("map").value,
            (std::map<std::string, std::string>{{"a", "x"}, {"b", "2"}, {"c", "false"}}));
  EXPECT_EQ(cfg->GetSlice("nums").value.size(), 3u);

  // Absent and null keys: the default, no error.
  EXPECT_FALSE(cfg->Exists("null"));
  EXPECT_FALSE(cfg->Get("null").has_value());
  // A null counts as absent, so the default comes back without a type error, unlike a value of the
  // wrong kind.
  auto absent = cfg->GetIntWithDefault("null", 7);
  EXPECT_TRUE(absent.ok());
  EXPECT_EQ(absent.value, 7);
  EXPECT_EQ(cfg->GetStringWithDefault("nope", "d").value, "d");
  EXPECT_EQ(cfg->GetWithDefault("nope", json("d")), "d");
  EXPECT_TRUE(cfg->GetStringSlice("nope").value.empty());
}

TEST_F(PluginConfigTest, RefusedValuesGiveTheDefaultAndATypeError) {
  WriteFile(path(), R"({"yes": "yes", "list": [1], "under": "1__0", "trail": "1_", "lead": "_1", "decimal": "2.5",
    "octalBad": "09", "flag": true, "mixed": [1, "x"], "nested": {"a": [1]}, "text": "t", "overflow": "9223372036854775808"})");
  auto cfg = loadPluginConfigFromPath(path());

  // "yes" is not among the accepted spellings of a boolean, although "T" and "False" are.
  auto yes = cfg->GetBoolWithDefault("yes", false);
  EXPECT_FALSE(yes.value);
  ASSERT_FALSE(yes.ok());
  EXPECT_EQ(yes.error->message, "plugin config: invalid type of value for key 'yes', expected type bool, but got string");
  const auto* detail = AsPluginConfigInvalidTypeError(*yes.error);
  // The check is fatal because the pointer is followed next. The detail carries the key, the
  // expected type and the stored value, so callers need not take the message apart.
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Key, "yes");
  EXPECT_EQ(detail->ExpectedType, "bool");
  EXPECT_EQ(detail->Value, "yes");

  // Text is judged more strictly than numbers: "2.5" is refused while the number 2.9 is cut to 2.
  // The overflow value is 2^63, one more than int64_t can hold. For "09" the result 9 proves
  // little, as a decimal reading would give it too, so the error check decides that case.
  const struct {
    const char* what;
    sdk::plugin::Typed<int64_t> got;
    const char* message;
  } ints[] = {
      {"double underscore", cfg->GetIntWithDefault("under", 9), "for key 'under', expected type int, but got string"},
      {"trailing underscore", cfg->GetIntWithDefault("trail", 9), "expected type int, but got string"},
      {"leading underscore", cfg->GetIntWithDefault("lead", 9), "expected type int, but got string"},
      {"decimal text", cfg->GetIntWithDefault("decimal", 9), "expected type int, but got string"},
      {"9 in octal", cfg->GetIntWithDefault("octalBad", 9), "expected type int, but got string"},
      {"out of range", cfg->GetIntWithDefault("overflow", 9), "expected type int, but got string"},
      {"boolean", cfg->GetIntWithDefault("flag", 9), "expected type int, but got bool"},
      {"list", cfg->GetIntWithDefault("list", 9), "expected type int, but got []interface {}"},
  };
  for (const auto& c : ints) {
    EXPECT_EQ(c.got.value, 9) << c.what;
    ASSERT_FALSE(c.got.ok()) << c.what;
    EXPECT_NE(c.got.error->message.find(c.message), std::string::npos) << c.what << ": " << c.got.error->message;
  }

  // Only the errors are kept here, because the getters return different value types and could not
  // share one table otherwise.
  const struct {
    const char* what;
    std::optional<sdk::Error> error;
    const char* message;
  } others[] = {
      {"string of list", cfg->GetString("list").error, "expected type string, but got []interface {}"},
      {"float of bool", cfg->GetFloat("flag").error, "expected type float, but got bool"},
      {"float of text", cfg->GetFloat("text").error, "expected type float, but got string"},
      {"float slice", cfg->GetFloatSlice("mixed").error, "expected type []float64, but got []interface {}"},
      {"int slice of map", cfg->GetIntSlice("nested").error, "expected type []int, but got map[string]interface {}"},
      {"string slice", cfg->GetStringSlice("nested").error, "expected type []string"},
      {"map of list", cfg->GetStringMap("list").error, "expected type map[string]interface{}, but got []interface {}"},
      {"map of texts", cfg->GetStringMapString("nested").error,
       "expected type map[string]string, but got map[string]interface {}"},
      {"slice of text", cfg->GetSlice("text").error, "expected type []interface{}, but got string"},
  };
  for (const auto& c : others) {
    ASSERT_TRUE(c.error.has_value()) << c.what;
    EXPECT_NE(c.error->message.find(c.message), std::string::npos) << c.what << ": " << c.error->message;
  }
  // One element that cannot be converted refuses the whole list: [1, "x"] gives an empty list and
  // not a list holding just 1.
  EXPECT_TRUE(cfg->GetFloatSlice("mixed").value.empty());
  EXPECT_TRUE(cfg->GetStringMapString("nested").value.empty());
}

TEST_F(PluginConfigTest, UnreadableFileStopsTheRunAndIsLeftAlone) {
  WriteFile(path(), "{not json");
  auto cfg = loadPluginConfigFromPath(path());
  EXPECT_THROW(cfg->Get("x"), sdk::FatalError);
  // A write must stop as well. If Set went on with an empty map after the failed read, its save
  // would replace the user's broken file with a single key.
  try {
    (void)cfg->Set("x", 1);
    ADD_FAILURE() << "no stop";
  } catch (const sdk::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find(path()), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(path()), "{not json");

  const std::string asDir = tmp_ / "dir/config.json";
  // This creates config.json itself as a directory, so the path exists but cannot be read as a
  // file.
  cfgtest::fs::create_directories(asDir);
  EXPECT_THROW(loadPluginConfigFromPath(asDir)->Exists("x"), sdk::FatalError);
}

TEST_F(PluginConfigTest, FailedSaveIsReturnedAndTheChangeStaysInMemory) {
  auto cfg = loadPluginConfigFromPath(path());
  // The first query loads the configuration while the directory is still usable, so the failure
  // below comes from the save and not from the read.
  ASSERT_FALSE(cfg->Exists("k"));
  cfgtest::fs::remove_all(dir());
  // A plain file in place of the directory makes the save fail for root too, which removing write
  // permission would not.
  WriteFile(dir(), "a file where the directory was");

  auto saved = cfg->Set("k", "v");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().message.starts_with("Unable to save plugin config: cannot write ")) << saved.error().message;
  // The value was changed before the save was tried and is not rolled back. The caller sees the
  // error, yet later reads in this process return the new value.
  EXPECT_EQ(cfg->GetString("k").value, "v");
  EXPECT_FALSE(cfg->Erase("k").has_value());
}

}  // namespace
