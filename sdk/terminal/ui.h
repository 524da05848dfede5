// The terminal UI handed to commands: messages, OK/FAILED, tables, questions.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/common/error.h"
#include "sdk/terminal/prompt.h"
#include "sdk/terminal/table.h"

namespace sdk::terminal {

// Messages are passed already formatted (use fmt at the call site) and are
// written unchanged, except that control characters other than line feeds
// (and the UI's own colour sequences) are shown as escapes such as \x1b; a
// trailing line feed is always added. Writer() is the raw stream (JSON).
class UI {
 public:
  virtual ~UI() = default;
  // The answer as typed (trimmed); empty when the user just presses enter.
  virtual Result<std::string> Ask(std::string_view message) = 0;
  // Like Ask, without echo on a console.
  virtual Result<std::string> AskForPassword(std::string_view message) = 0;
  // Yes or no, false when the answer is empty.
  virtual Result<bool> Confirm(std::string_view message) = 0;
  virtual Result<bool> ConfirmWithDefault(bool def, std::string_view message) = 0;
  // "FAILED" in FailureColor, the message, an empty line; on the error stream.
  virtual void Failed(std::string_view message) = 0;
  // "OK" in SuccessColor on the output stream.
  virtual void Ok() = 0;
  virtual void Say(std::string_view message) = 0;
  // Index of the chosen text, -1 when none or on error.
  virtual Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view message) = 0;
  virtual std::unique_ptr<Table> NewTable(const std::vector<std::string>& headers) = 0;
  // The message in WarningColor on the output stream.
  virtual void Warn(std::string_view message) = 0;
  virtual std::ostream& Writer() = 0;
  // Like Say, on the error stream.
  virtual void Error(std::string_view message) = 0;

  // Question objects over the UI's streams (standard input and output unless
  // an implementation has others).
  virtual sdk::terminal::Prompt Prompt(std::string_view message, const PromptOptions& options = {});
  virtual sdk::terminal::Prompt ChoicesPrompt(std::string_view message, const std::vector<std::string>& choices,
                                              const PromptOptions& options = {});
};

// A UI over standard input, output and error.
std::shared_ptr<UI> NewStdUI();
// A UI over the given streams (tests pass string streams); the streams must
// outlive the UI.
std::shared_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& errOut);

}  // namespace sdk::terminal
