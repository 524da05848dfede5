/*
 * Implements the terminal UI over three injected streams: prompts are given the input and the
 * output, ordinary messages and tables go to the output, failures to the error stream. A question
 * builds a prompt on those streams, resolves it into a local variable and returns either that
 * value or the prompt's error. Messages share one helper that escapes the text, ends the line and
 * flushes.
 */
#include "sdk/terminal/ui.h"

#include <algorithm>
#include <iostream>

#include "sdk/i18n/i18n.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {

// Serves implementations that have no streams of their own; TerminalUI overrides it. The return
// type is fully qualified because inside UI the plain name Prompt means this method.
sdk::terminal::Prompt UI::Prompt(std::string_view message, const PromptOptions& options) {
  return NewPrompt(std::string(message), options);
}

sdk::terminal::Prompt UI::ChoicesPrompt(std::string_view message, const std::vector<std::string>& choices,
                                        const PromptOptions& options) {
  return NewChoicesPrompt(std::string(message), choices, options);
}

namespace {

// Options of the UI's own questions: the default is never shown.
PromptOptions QuestionOptions(bool hideInput, bool noLoop) {
  PromptOptions o;
  o.HideInput = hideInput;
  o.HideDefault = true;
  o.NoLoop = noLoop;
  return o;
}

class TerminalUI final : public UI {
 public:
  TerminalUI(std::istream& in, std::ostream& out, std::ostream& errOut) : in_(in), out_(out), err_(errOut) {}

  Result<std::string> Ask(std::string_view message) override {
    std::string answer;
    auto st = Prompt(message, QuestionOptions(false, true)).Resolve(&answer);
    if (!st) return std::unexpected(st.error());
    return answer;
  }

  Result<std::string> AskForPassword(std::string_view message) override {
    std::string answer;
    auto st = Prompt(message, QuestionOptions(true, true)).Resolve(&answer);
    if (!st) return std::unexpected(st.error());
    return answer;
  }

  Result<bool> Confirm(std::string_view message) override { return confirm(false, message); }

  Result<bool> ConfirmWithDefault(bool def, std::string_view message) override { return confirm(def, message); }

  void Failed(std::string_view message) override {
    // Whatever was said before goes out first, so the two streams stay in order.
    out_.flush();
    write(err_, FailureColor(i18n::T("FAILED")));
    write(err_, message);
    // The line feed is written even for empty text, which gives the blank line.
    write(err_, "");
  }

  void Ok() override { write(out_, SuccessColor(i18n::T("OK"))); }

  void Say(std::string_view message) override { write(out_, message); }

  Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view message) override {
    std::string chosen;
    // The only question asked with NoLoop off; the typed questions all set it.
    auto st = ChoicesPrompt(message, choices, QuestionOptions(false, false)).Resolve(&chosen);
    if (!st) return std::unexpected(st.error());
    // Resolve yields the chosen text, so its position has to be looked up. With duplicate choices
    // the first match wins: {"a", "b", "b"} and "b" give 1. A text outside the list gives -1 as a
    // successful result, so callers must check for it separately from the error.
    auto it = std::find(choices.begin(), choices.end(), chosen);
    return it == choices.end() ? -1 : static_cast<int>(it - choices.begin());
  }

  std::unique_ptr<Table> NewTable(const std::vector<std::string>& headers) override {
    // Without the qualifier the name would resolve to this method, which takes no stream.
    return terminal::NewTable(out_, headers);
  }

  void Warn(std::string_view message) override { write(out_, WarningColor(message)); }

  std::ostream& Writer() override { return out_; }

  void Error(std::string_view message) override {
    out_.flush();
    write(err_, message);
  }

  sdk::terminal::Prompt Prompt(std::string_view message, const PromptOptions& options) override {
    return sdk::terminal::Prompt(std::string(message), {}, options, in_, out_);
  }

  sdk::terminal::Prompt ChoicesPrompt(std::string_view message, const std::vector<std::string>& choices,
                                      const PromptOptions& options) override {
    return sdk::terminal::Prompt(std::string(message), choices, options, in_, out_);
  }

 private:
  Result<bool> confirm(bool def, std::string_view message) {
    // Starts as the default, so an answer that Resolve leaves untouched comes back as def.
    bool answer = def;
    auto st = Prompt(message, QuestionOptions(false, true)).Resolve(&answer);
    if (!st) return std::unexpected(st.error());
    return answer;
  }

  // One line per message; write failures are ignored. Messages often carry
  // text from a service: control characters other than line feeds and the
  // UI's own colours are shown as escapes.
  static void write(std::ostream& s, std::string_view text) {
    s << EscapeForTerminal(text) << '\n';
    s.flush();
    // A stream in a failed state drops all further output, so the state is reset to let the next
    // message be tried.
    s.clear();
  }

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

std::shared_ptr<UI> NewStdUI() { return std::make_shared<TerminalUI>(std::cin, std::cout, std::cerr); }

std::shared_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& errOut) {
  return std::make_shared<TerminalUI>(in, out, errOut);
}

}  // namespace sdk::terminal
