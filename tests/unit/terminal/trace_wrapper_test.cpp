#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "plugin/entry/trace_wrapper.h"
#include "unit/terminal/test_support.h"

namespace {

using namespace std::chrono;

// Records what reaches the wrapped printer.
class RecordingPrinter : public sdk::trace::Printer {
 public:
  void Print(std::string_view t) override { calls.push_back("Print:" + std::string(t)); }
  void Printf(std::string_view t) override { calls.push_back("Printf:" + std::string(t)); }
  void Println(std::string_view t) override { calls.push_back("Println:" + std::string(t)); }
  std::vector<std::string> calls;
};

system_clock::time_point Utc(int year, int mon, int day, int h, int m, int s, int micros) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return system_clock::from_time_t(::timegm(&tm)) + microseconds(micros);
}

class TraceWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TZ", "UTC");
    ::tzset();
    saved_ = sdk::trace::CurrentLogger();
  }
  void TearDown() override { sdk::trace::SetLogger(saved_); }

  // Destroyed after env_, so the restored TZ takes effect.
  struct TzReset {
    ~TzReset() { ::tzset(); }
  } tzReset_;
  termtest::ScopedEnv env_;
  std::shared_ptr<sdk::trace::Printer> saved_;
};

TEST_F(TraceWrapperTest, PrefixFormat) {
  EXPECT_EQ(kt::TracePrefix(Utc(2026, 12, 4, 9, 5, 3, 123456)), "[ Dec  4 09:05:03.123456 ] ");
  EXPECT_EQ(kt::TracePrefix(Utc(2027, 1, 25, 23, 59, 59, 7)), "[ Jan 25 23:59:59.000007 ] ");
  env_.Set("TZ", "UTC-2");  // local time, two hours east
  ::tzset();
  EXPECT_EQ(kt::TracePrefix(Utc(2026, 12, 31, 23, 0, 0, 0)), "[ Jan  1 01:00:00.000000 ] ");
}

TEST_F(TraceWrapperTest, EveryCallCarriesThePrefix) {
  auto inner = std::make_shared<RecordingPrinter>();
  kt::TraceWrapper w(inner, [] { return Utc(2026, 12, 4, 9, 5, 3, 123456); });
  w.Print("a");
  w.Printf("b %d\n");
  w.Println("c");
  EXPECT_TRUE(w.Enabled());
  std::vector<std::string> want = {
      "Print:[ Dec  4 09:05:03.123456 ] a",
      "Printf:[ Dec  4 09:05:03.123456 ] b %d\n",
      "Println:[ Dec  4 09:05:03.123456 ]  c",
  };
  EXPECT_EQ(inner->calls, want);
}

TEST_F(TraceWrapperTest, WrapDefaultLoggerFollowsTheTraceSetting) {
  env_.Unset("ZOLTCLOUD_TRACE");
  env_.Unset("HALVANE_TRACE");
  for (const char* off : {"", "false"}) {
    kt::wrapDefaultLogger(off);
    EXPECT_EQ(sdk::trace::CurrentLogger(), saved_) << off;
  }

  auto dir = std::filesystem::temp_directory_path() / ("wrap-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = (dir / "t.log").string();

  // The environment wins over the context; the second variable counts too.
  env_.Set("HALVANE_TRACE", file);
  kt::wrapDefaultLogger("true");
  auto* wrapper = dynamic_cast<kt::TraceWrapper*>(&sdk::trace::Logger());
  ASSERT_NE(wrapper, nullptr);
  sdk::trace::Tracef("running {} with behavior {}\n", "0.5.2", "0.1");
  std::ifstream f(file);
  std::stringstream got;
  got << f.rdbuf();
  EXPECT_TRUE(got.str().starts_with("[ ")) << got.str();
  EXPECT_TRUE(got.str().ends_with(" ] running 0.5.2 with behavior 0.1\n")) << got.str();

  // A setting of "False" is not the exact "false": it is wrapped, and silent.
  sdk::trace::SetLogger(saved_);
  env_.Unset("HALVANE_TRACE");
  kt::wrapDefaultLogger("False");
  ASSERT_NE(dynamic_cast<kt::TraceWrapper*>(&sdk::trace::Logger()), nullptr);
  EXPECT_FALSE(sdk::trace::Logger().Enabled());

  std::filesystem::remove_all(dir);
}

}  // namespace
