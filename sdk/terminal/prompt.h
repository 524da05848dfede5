// Questions answered on the keyboard: plain questions and numbered choices.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sdk/common/error.h"

namespace sdk::terminal {

struct PromptOptions {
  bool Required = false;     // an empty answer is refused
  bool HideInput = false;    // no echo on a console
  bool HideDefault = false;  // the prompt shows neither default nor [y/n] hint
  bool NoLoop = false;       // return the first refusal instead of asking again
  // Checks a non-empty answer before it is converted; an error refuses it.
  std::function<Status(std::string_view answer)> ValidateFunc;
};

// A value of any kind a question can fill; the alternative held decides how
// an answer is converted. std::monostate is a value of no usable kind.
using PromptValue = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string>;

// Where an answer goes. The current value is the default shown and kept on an
// empty answer.
using PromptDestination =
    std::variant<bool*, int*, long*, long long*, unsigned*, unsigned long*, unsigned long long*, float*,
                 double*, std::string*, PromptValue*>;

class Prompt {
 public:
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options, std::istream& reader,
         std::ostream& writer);

  // Asks until an answer fits the destination (or once, with NoLoop). A plain
  // question converts the answer to the destination's kind; a choices
  // question stores the chosen text and needs a text destination.
  Status Resolve(PromptDestination destination);

  std::istream* Reader;
  std::ostream* Writer;

 private:
  Status resolvePlain(PromptDestination destination);
  Status resolveChoices(PromptDestination destination);
  Result<std::string> readAnswer(const std::string& promptText);
  void failureLine(const std::string& text);

  std::string message_;
  std::vector<std::string> choices_;
  PromptOptions options_;
};

// Questions over standard input and output.
Prompt NewPrompt(std::string message, PromptOptions options = {});
Prompt NewChoicesPrompt(std::string message, std::vector<std::string> choices, PromptOptions options = {});

}  // namespace sdk::terminal
