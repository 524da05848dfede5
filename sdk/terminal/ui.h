// The terminal UI handed to commands: messages, OK/FAILED, tables, questions.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/common/error.h"

namespace sdk::terminal {

class Table;

// Messages are passed already formatted (use fmt at the call site); a trailing
// line feed is always added.
class UI {
 public:
  virtual ~UI() = default;
  virtual Result<std::string> Ask(std::string_view message) = 0;
  virtual Result<std::string> AskForPassword(std::string_view message) = 0;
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
  virtual void Warn(std::string_view message) = 0;
  virtual std::ostream& Writer() = 0;
  // Like Say, on the error stream.
  virtual void Error(std::string_view message) = 0;
};

// A UI over standard input, output and error.
std::shared_ptr<UI> NewStdUI();
// A UI over the given streams (tests pass string streams).
std::shared_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& errOut);

}  // namespace sdk::terminal
