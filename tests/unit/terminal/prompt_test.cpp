/*
 * Runs the UI's questions on in-memory streams and checks what is written, how answers are
 * converted and how refusals end. A test passes scripted lines to UI(), asks through the object it
 * gets back and often compares out_ with the whole transcript, which includes the answers because
 * input that is no console is echoed. The streams belong to the fixture, so a test that builds
 * several UIs empties out_ before it compares again. With NoLoop a refusal comes back as an error;
 * otherwise the question is repeated until an answer fits or the input ends.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/prompt.h"
#include "sdk/terminal/ui.h"
#include "unit/terminal/test_support.h"

namespace {

using sdk::terminal::PromptOptions;
using sdk::terminal::PromptValue;

class PromptTest : public ::testing::Test {
 protected:
  std::shared_ptr<sdk::terminal::UI> UI(const std::string& input) {
    // This replaces the text and starts reading at its beginning, but eof or fail flags already
    // set on the stream stay set.
    in_.str(input);
    return sdk::terminal::NewUI(in_, out_, err_);
  }
  static PromptOptions Opts(bool required, bool noLoop, bool hideDefault = false) {
    PromptOptions o;
    o.Required = required;
    o.NoLoop = noLoop;
    o.HideDefault = hideDefault;
    return o;
  }

  // Keeps colour sequences out of the expected transcripts. A test that wants colours opens its
  // own scope on top.
  termtest::ScopedColors plain_{false};
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(PromptTest, ChoicesOutOfRangeAsksAgain) {
  auto ui = UI("4\n2\n");
  auto index = ui->SelectOne({"a", "b", "c"}, "Pick one");
  ASSERT_TRUE(index.has_value()) << index.error().message;
  // The numbers on screen start at 1 while the returned index starts at 0, so the answer "2" gives
  // 1.
  EXPECT_EQ(*index, 1);
  const std::string ask = "Pick one\n1. a\n2. b\n3. c\nEnter a number> ";
  // After a refusal the whole list is printed again, not just the last line. The refusal itself
  // goes to the normal output, and the error stream stays empty.
  EXPECT_EQ(out_.str(), ask + "4\nPlease enter a number between 1 to 3.\n" + ask + "2\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(PromptTest, ChoicesAnswersWithoutLoop) {
  // "4", "0" and "-1" are read as numbers and then fail the range 1 to 3. The 23-digit input does
  // not fit an integer and is therefore reported like "two", as not a number.
  struct Case {
    const char* input;
    bool required;
    const char* error;  // empty: accepted
    const char* want;
  } cases[] = {
      {"4\n", false, "input is out of range", "b"},
      {"0\n", false, "input is out of range", "b"},
      {"-1\n", false, "input is out of range", "b"},
      {"two\n", false, "input is not a number", "b"},
      {"99999999999999999999999\n", false, "input is not a number", "b"},
      {"\n", true, "input is empty", "b"},
      {"\n", false, "", "b"},  // the default stands
      {" 3 \n", false, "", "c"},
  };
  for (const auto& c : cases) {
    out_.str("");
    auto ui = UI(c.input);
    // Reset for each case, so that "b" afterwards proves that a refused or empty answer left the
    // destination alone.
    std::string dest = "b";
    auto st = ui->ChoicesPrompt("Pick", {"a", "b", "c"}, Opts(c.required, true)).Resolve(&dest);
    if (*c.error) {
      ASSERT_FALSE(st.has_value()) << c.input;
      EXPECT_EQ(st.error().message, c.error) << c.input;
    } else {
      EXPECT_TRUE(st.has_value()) << c.input;
    }
    EXPECT_EQ(dest, c.want) << c.input;
    // The "Please enter" hints belong to the repeating mode and must not appear when the refusal
    // is returned.
    EXPECT_EQ(out_.str().find("Please enter"), std::string::npos) << c.input;
  }
}

TEST_F(PromptTest, ChoicesShowTheDefaultNumberUnlessHiddenOrRequired) {
  // The default is shown by its position: "b" is the second choice, hence (2). "zzz" is not on the
  // list, so the brackets stay empty.
  struct Case {
    const char* current;
    PromptOptions options;
    const char* tail;
  } cases[] = {
      {"b", Opts(false, true), "Enter a number (2)> "},
      {"zzz", Opts(false, true), "Enter a number ()> "},
      {"b", Opts(true, true), "Enter a number> "},
      {"b", Opts(false, true, true), "Enter a number> "},
  };
  for (const auto& c : cases) {
    out_.str("");
    auto ui = UI("1\n");
    std::string dest = c.current;
    ASSERT_TRUE(ui->ChoicesPrompt("Pick", {"a", "b"}, c.options).Resolve(&dest).has_value());
    EXPECT_EQ(out_.str(), std::string("Pick\n1. a\n2. b\n") + c.tail + "1\n");
    EXPECT_EQ(dest, "a");
  }
}

// A choice is stored as its text, so an int destination is refused even though the answer "1"
// would fit it.
TEST_F(PromptTest, ChoicesNeedATextDestination) {
  auto ui = UI("1\n");
  int n = 0;
  auto st = ui->ChoicesPrompt("Pick", {"a"}).Resolve(&n);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "Pick (unsupported destination type: int*)");
}

TEST_F(PromptTest, ConfirmAnswers) {
  struct Case {
    const char* input;
    // Only an empty answer takes the default. "No" with a default of true still gives false, and
    // "maybe" is refused without falling back to it.
    bool def;
    bool want;
    const char* error;
  } cases[] = {
      {"YES\n", false, true, ""}, {"Y\n", false, true, ""}, {"No\n", true, false, ""},
      {"\n", false, false, ""},   {"\n", true, true, ""},   {"maybe\n", true, false, "input must be 'y', 'n', 'yes' or 'no'"},
  };
  for (const auto& c : cases) {
    out_.str("");
    auto ui = UI(c.input);
    auto got = ui->ConfirmWithDefault(c.def, "Sure?");
    if (*c.error) {
      ASSERT_FALSE(got.has_value()) << c.input;
      EXPECT_EQ(got.error().message, c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << c.input << got.error().message;
      EXPECT_EQ(*got, c.want) << c.input;
    }
    // The UI's questions show no hint and never ask twice.
    EXPECT_EQ(out_.str().rfind("Sure?> ", 0), 0u);
    EXPECT_EQ(out_.str().find("Please enter"), std::string::npos);
  }
  auto ui = UI("yes\n");
  auto got = ui->Confirm("Go?");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got);
}

TEST_F(PromptTest, PlainQuestionLoopsUntilTheAnswerFits) {
  auto ui = UI("\nabc\n42\n");
  // The 7 is not offered in the transcript because the question is required, and the empty first
  // line is refused instead of keeping it.
  int count = 7;
  ASSERT_TRUE(ui->Prompt("Count", Opts(true, false)).Resolve(&count).has_value());
  EXPECT_EQ(count, 42);
  EXPECT_EQ(out_.str(),
            "Count> \nPlease enter value.\n"
            "Count> abc\nPlease enter a valid number.\n"
            "Count> 42\n");

  out_.str("");
  // A number must fit as a whole: "1,5" is refused and not cut down to 1.
  ui = UI("1,5\n1.5\n");
  double ratio = 0;
  ASSERT_TRUE(ui->Prompt("Ratio", Opts(false, false)).Resolve(&ratio).has_value());
  EXPECT_DOUBLE_EQ(ratio, 1.5);
  EXPECT_EQ(out_.str(), "Ratio (0)> 1,5\nPlease enter a valid floating number.\nRatio (0)> 1.5\n");

  out_.str("");
  ui = UI("sure\nN\n");
  // No options are passed, which means the question repeats, and the current value true is the
  // default shown by the capital in [Y/n].
  bool ok = true;
  ASSERT_TRUE(ui->Prompt("Go").Resolve(&ok).has_value());
  EXPECT_FALSE(ok);
  EXPECT_EQ(out_.str(), "Go [Y/n]> sure\nPlease enter 'y', 'n', 'yes' or 'no'.\nGo [Y/n]> N\n");
}

TEST_F(PromptTest, PlainQuestionWithoutLoopReturnsTheRefusal) {
  struct Case {
    const char* input;
    bool required;
    const char* error;
  } cases[] = {
      {"\n", true, "input is empty"},
      {"x1\n", false, "input is not a number"},
      {"-5\n", false, "input is not a number"},  // unsigned destination
      {"99999999999999999999999\n", false, "input is not a number"},
  };
  for (const auto& c : cases) {
    auto ui = UI(c.input);
    // The unsigned type matters for "-5", which is refused and not wrapped to a large value. The 3
    // must survive each refusal.
    unsigned n = 3;
    auto st = ui->Prompt("N", Opts(c.required, true)).Resolve(&n);
    ASSERT_FALSE(st.has_value()) << c.input;
    EXPECT_EQ(st.error().message, c.error) << c.input;
    EXPECT_EQ(n, 3u);
  }
  // The same empty line that a required question refuses counts as success here, and the
  // destination keeps its value.
  auto ui = UI("\n");
  unsigned n = 3;
  EXPECT_TRUE(ui->Prompt("N", Opts(false, true)).Resolve(&n).has_value());
  EXPECT_EQ(n, 3u);
}

TEST_F(PromptTest, PromptTextShowsDefaultsAndHints) {
  // The kind of value held in the variant decides the hint: booleans get the y/n form with the
  // default in capitals, texts and numbers get the value in brackets. Required drops the default,
  // HideDefault the whole hint.
  struct Case {
    PromptValue current;
    PromptOptions options;
    const char* shown;
  } cases[] = {
      {false, Opts(false, true), "Q [y/N]> "},
      {true, Opts(false, true), "Q [Y/n]> "},
      {true, Opts(true, true), "Q [y/n]> "},
      {true, Opts(false, true, true), "Q> "},
      {std::string("bob"), Opts(false, true), "Q (bob)> "},
      {std::string("bob"), Opts(true, true), "Q> "},
      {std::int64_t{-4}, Opts(false, true), "Q (-4)> "},
      {2.25, Opts(false, true), "Q (2.25)> "},
  };
  for (const auto& c : cases) {
    out_.str("");
    auto ui = UI("no\n");  // accepted by booleans and texts, refused by numbers
    // A copy is resolved and its result ignored, as only the prompt text matters. NoLoop in each
    // case ends the numeric questions after the refused "no".
    PromptValue v = c.current;
    (void)ui->Prompt("Q", c.options).Resolve(&v);
    EXPECT_EQ(out_.str(), std::string(c.shown) + "no\n");
  }
}

TEST_F(PromptTest, VariantDestinationKeepsItsKind) {
  auto ui = UI("7\n");
  // The kind held before the question selects how the answer is read, so "7" becomes an integer
  // and not a text.
  PromptValue v = std::int64_t{5};
  ASSERT_TRUE(ui->Prompt("N").Resolve(&v).has_value());
  EXPECT_EQ(v, PromptValue(std::int64_t{7}));

  ui = UI("yes\n");
  v = false;
  ASSERT_TRUE(ui->Prompt("B").Resolve(&v).has_value());
  EXPECT_EQ(v, PromptValue(true));

  ui = UI("x\n");
  // An empty variant names no kind to convert to, so the question fails even though an answer is
  // available.
  v = std::monostate{};
  auto st = ui->Prompt("M").Resolve(&v);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "M (invalid destination: pointer to an interface of an unknown type <nil>)");

  // The pointer is typed but null. Resolve reports this as an error and does not write through it.
  std::string* none = nullptr;
  st = ui->Prompt("S").Resolve(none);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "S (invalid destination: nil)");
}

TEST_F(PromptTest, ValidateFuncRefusalIsShownAndAskedAgain) {
  PromptOptions o;
  // The returned message is shown word for word before the question is repeated, or becomes the
  // error text once NoLoop is set below.
  o.ValidateFunc = [](std::string_view a) -> sdk::Status {
    if (a.find('@') == std::string_view::npos) return sdk::Fail("an address needs an @");
    return {};
  };
  auto ui = UI("me\nme@example.org\n");
  std::string mail;
  ASSERT_TRUE(ui->Prompt("Mail", o).Resolve(&mail).has_value());
  EXPECT_EQ(mail, "me@example.org");
  EXPECT_EQ(out_.str(), "Mail ()> me\nan address needs an @\nMail ()> me@example.org\n");

  o.NoLoop = true;
  ui = UI("me\n");
  auto st = ui->Prompt("Mail", o).Resolve(&mail);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "an address needs an @");
}

TEST_F(PromptTest, AnswersAreTrimmedAndEchoedWhenInputIsNoConsole) {
  // Spaces, the tab and the carriage return are stripped at both ends, while the inner space
  // stays. The echo shows the trimmed text.
  auto ui = UI("  spaced out \t\r\n");
  auto got = ui->Ask("Name");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "spaced out");
  EXPECT_EQ(out_.str(), "Name> spaced out\n");

  out_.str("");
  ui = UI("s3cret\n");
  got = ui->AskForPassword("Password");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "s3cret");
  EXPECT_EQ(out_.str(), "Password> \n");  // a hidden answer is never echoed

  out_.str("");
  // Input that ends without a line feed still counts as an answer, and only an end with no text is
  // reported as EOF.
  ui = UI("last line without line feed");
  got = ui->Ask("Name");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "last line without line feed");
}

TEST_F(PromptTest, EndOfInputEndsTheQuestionInsteadOfAskingForever) {
  // The single empty line is refused and the question repeated. The second read then finds the end
  // of input, which ends the question although looping is allowed.
  auto ui = UI("\n");
  int n = 0;
  auto st = ui->Prompt("N", Opts(true, false)).Resolve(&n);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "Could not read from input: EOF");
  EXPECT_EQ(out_.str(), "N> \nPlease enter value.\nN> ");

  ui = UI("");
  auto idx = ui->SelectOne({"a"}, "Pick");
  ASSERT_FALSE(idx.has_value());
  EXPECT_EQ(idx.error().message, "Could not read from input: EOF");
}

TEST_F(PromptTest, PromptColourOnTheMarker) {
  termtest::ScopedColors colored(true);
  auto ui = UI("x\n");
  ASSERT_TRUE(ui->Ask("Q").has_value());
  // Only the ">" is coloured; the question text and the space after the marker stay outside the
  // sequence.
  EXPECT_EQ(out_.str(), "Q\x1b[36;1m>\x1b[0m x\n");
}

}  // namespace
