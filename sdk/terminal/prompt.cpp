/*
 * Asks a question on a stream, reads one trimmed line as the answer and stores it, converted,
 * through the caller's destination pointer. Resolve picks the plain or the numbered-choice path;
 * both build the prompt text once and then loop over readAnswer, conversion and a failure line
 * until an answer is accepted. NoLoop returns the first refusal instead, and a failed read ends
 * the loop in either mode. Refusals carry a kind beside their translated message, which the plain
 * loop uses to pick its hint. Hidden input shares file-level console state with a signal handler,
 * so only one hidden read may run at a time.
 */
#include "sdk/terminal/prompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <iostream>
#include <type_traits>

#include <fmt/format.h>

#include "sdk/common/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace sdk::terminal {

namespace {

// Kinds of the refusals, so that the question can pick the line it repeats with.
constexpr const char* kEmpty = "prompt.empty";
constexpr const char* kNotNumber = "prompt.not-number";
constexpr const char* kNotFloat = "prompt.not-float";
constexpr const char* kNotBool = "prompt.not-bool";
constexpr const char* kOutOfRange = "prompt.out-of-range";
// Replaces whatever kind a caller's ValidateFunc returned, so its message can't be mistaken for
// one of the built-in refusals above.
constexpr const char* kRefused = "prompt.refused";

// The message is translated but the kind is not, so comparing kinds works in any language.
std::unexpected<Error> Refuse(std::string_view id, const char* kind) {
  return Fail(i18n::T(id), kind);
}

// An all-blank text yields an empty string, which the callers treat as no answer. The cast to
// unsigned char is needed because std::isspace is undefined for negative values, which bytes above
// 0x7f can be.
std::string Trim(std::string s) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}


// One line, byte by byte, up to a line feed or the end of input. The end of
// input before any byte is a failure, so a repeated question cannot spin on
// an exhausted stream.
Result<std::string> ReadLine(std::istream& in) {
  std::string line;
  bool any = false;
  for (;;) {
    // Kept as an int so that a 0xff byte stays distinct from the end-of-input value.
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // A bare line feed sets `any` and gives an empty answer, while a last line without a line feed,
  // such as "abc" then the end, still counts as "abc".
  if (!any) return Fail(in.bad() ? "read error" : "EOF");
  return Trim(std::move(line));
}

// State for the signal handler that puts the console back while echo is off.
termios gSavedMode{};
// Read by the handler together with gSavedMode, so both must be set before the handler is
// installed.
int gConsoleFd = -1;

// Restricted to tcsetattr and _exit, which are allowed inside a signal handler; _exit runs no
// destructors and flushes no streams.
extern "C" void RestoreConsoleAndExit(int) {
  ::tcsetattr(gConsoleFd, TCSANOW, &gSavedMode);
  ::_exit(2);
}

// Reads a line with echo switched off. An interrupt or termination signal
// meanwhile restores the console mode and ends the process with status 2.
Result<std::string> ReadHiddenLine(std::istream& in, int fd) {
  termios saved{};
  // Without a readable console mode there is nothing to restore later, so the line is read with
  // the mode untouched.
  if (::tcgetattr(fd, &saved) != 0) return ReadLine(in);
  gSavedMode = saved;
  gConsoleFd = fd;

  struct sigaction onSignal {};
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  onSignal.sa_handler = RestoreConsoleAndExit;
  sigemptyset(&onSignal.sa_mask);
  ::sigaction(SIGINT, &onSignal, &oldInt);
  ::sigaction(SIGTERM, &onSignal, &oldTerm);

  // ICANON keeps line editing such as backspace, ISIG keeps the interrupt key raising SIGINT, and
  // ICRNL turns the carriage return of Enter into the line feed ReadLine stops at.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  ::tcsetattr(fd, TCSANOW, &quiet);

  // The result is held, not returned at once, so that a failed read also restores the console. The
  // mode goes back before the old handlers do, so a signal between the two steps can't leave echo
  // off.
  auto line = ReadLine(in);

  ::tcsetattr(fd, TCSANOW, &saved);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  return line;
}

// The console's descriptor when the stream is standard input on a console.
int ConsoleFd(const std::istream* in) {
  // Compares stream addresses: any stream object other than std::cin counts as no console.
  if (in == &std::cin && ::isatty(STDIN_FILENO) == 1) return STDIN_FILENO;
  return -1;
}

template <class T>
Status ParseInteger(const std::string& text, T* out) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing text, as in "12x". A value too large for T, a leading '+' and a
  // minus sign for an unsigned T are refused the same way, and *out keeps its old value.
  if (ec != std::errc() || end != text.data() + text.size()) return Refuse("input is not a number", kNotNumber);
  *out = v;
  return {};
}

template <class T>
Status ParseFloat(const std::string& text, T* out) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Accepts exponents such as "1e3", and also "inf" and "nan", which std::from_chars reads as
  // numbers.
  if (ec != std::errc() || end != text.data() + text.size())
    return Refuse("input is not a floating point number", kNotFloat);
  *out = v;
  return {};
}

Status ParseBool(const std::string& text, bool* out) {
  std::string a = AsciiLower(text);
  if (a == "y" || a == "yes") {
    *out = true;
    return {};
  }
  if (a == "n" || a == "no") {
    *out = false;
    return {};
  }
  return Refuse("input must be 'y', 'n', 'yes' or 'no'", kNotBool);
}

template <class T>
Status Convert(const std::string& text, T* out) {
  // bool has to be singled out before the integer fallback, since std::from_chars has no overload
  // for it.
  if constexpr (std::is_same_v<T, bool>) {
    return ParseBool(text, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    *out = text;
    return {};
  } else if constexpr (std::is_floating_point_v<T>) {
    return ParseFloat(text, out);
  } else {
    return ParseInteger(text, out);
  }
}

// Converts into a new value of the variant's current kind.
Status ConvertValue(const std::string& text, PromptValue* out) {
  return std::visit(
      [&](auto& current) -> Status {
        using T = std::decay_t<decltype(current)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {};  // refused earlier by the destination check
        } else {
          // Parsed into a separate T so that a refusal leaves the variant alone and success keeps
          // the same alternative.
          T v{};
          auto st = Convert(text, &v);
          if (st) *out = std::move(v);
          return st;
        }
      },
      *out);
}

template <class T>
std::string Show(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
  else if constexpr (std::is_same_v<T, std::monostate>) return "<nil>";
  else return fmt::format("{}", v);
}

std::string TypeName(const PromptDestination& d) {
  // Indexed by the variant's alternative, so the order must match PromptDestination exactly.
  static constexpr const char* names[] = {"bool*",          "int*",   "long*",   "long long*",
                                          "unsigned*",      "unsigned long*",   "unsigned long long*",
                                          "float*",         "double*", "std::string*", "PromptValue*"};
  return names[d.index()];
}

bool IsNull(const PromptDestination& d) {
  return std::visit([](auto* p) { return p == nullptr; }, d);
}

}  // namespace

Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options, std::istream& reader,
               std::ostream& writer)
    : Reader(&reader), Writer(&writer), message_(std::move(message)), choices_(std::move(choices)),
      options_(std::move(options)) {}

Status Prompt::Resolve(PromptDestination destination) {
  return choices_.empty() ? resolvePlain(destination) : resolveChoices(destination);
}

void Prompt::failureLine(const std::string& text) {
  *Writer << FailureColor(text) << '\n';
  Writer->flush();
}

Result<std::string> Prompt::readAnswer(const std::string& promptText) {
  *Writer << promptText << PromptColor(">") << ' ';
  // Flushed before the blocking read, or the question might not be visible yet.
  Writer->flush();
  int console = ConsoleFd(Reader);
  Result<std::string> line;
  if (options_.HideInput) {
    line = console >= 0 ? ReadHiddenLine(*Reader, console) : ReadLine(*Reader);
    *Writer << '\n';
  } else {
    line = ReadLine(*Reader);
    // A console echoes typing itself; for other input the answer is written out so the output
    // still shows it. Hidden answers are never written, only the line break that the silenced
    // Enter didn't show.
    if (line && console < 0) *Writer << *line << '\n';
  }
  Writer->flush();
  if (!line) return Fail(i18n::T("Could not read from input: ") + line.error().message);
  return line;
}

Status Prompt::resolvePlain(PromptDestination destination) {
  if (IsNull(destination)) return Fail(fmt::format("{} (invalid destination: nil)", message_));
  if (auto* v = std::get_if<PromptValue*>(&destination); v && std::holds_alternative<std::monostate>(**v))
    return Fail(fmt::format("{} (invalid destination: pointer to an interface of an unknown type <nil>)", message_));

  // The kind and current value of the destination, seen through a variant.
  bool isBool = false;
  bool current = false;
  std::string shown;
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, PromptValue>) {
          std::visit(
              [&](const auto& held) {
                using H = std::decay_t<decltype(held)>;
                if constexpr (std::is_same_v<H, bool>) {
                  isBool = true;
                  current = held;
                }
                shown = Show(held);
              },
              *p);
        } else {
          if constexpr (std::is_same_v<T, bool>) {
            isBool = true;
            current = *p;
          }
          shown = Show(*p);
        }
      },
      destination);

  std::string promptText = message_;
  if (!options_.HideDefault) {
    // A current value of true gives "[Y/n]" and false "[y/N]"; a required question has no default,
    // hence "[y/n]". Other kinds show the value: "Port" holding 80 becomes "Port (80)".
    if (isBool) promptText += options_.Required ? " [y/n]" : (current ? " [Y/n]" : " [y/N]");
    else if (!options_.Required) promptText = fmt::format("{} ({})", message_, shown);
  }

  for (;;) {
    auto answer = readAnswer(promptText);
    if (!answer) return std::unexpected(answer.error());

    Status st;
    // Without Required, st stays a success here, so the loop ends with the destination unchanged.
    if (answer->empty()) {
      if (options_.Required) st = Refuse("input is empty", kEmpty);
    } else if (options_.ValidateFunc && !(st = options_.ValidateFunc(*answer))) {
      st.error().kind = kRefused;
    } else {
      st = std::visit(
          [&](auto* p) -> Status {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, PromptValue>) return ConvertValue(*answer, p);
            else return Convert(*answer, p);
          },
          destination);
    }
    if (st || options_.NoLoop) return st;

    const std::string& kind = st.error().kind;
    if (kind == kEmpty) failureLine(i18n::T("Please enter value."));
    else if (kind == kNotNumber) failureLine(i18n::T("Please enter a valid number."));
    else if (kind == kNotFloat) failureLine(i18n::T("Please enter a valid floating number."));
    else if (kind == kNotBool) failureLine(i18n::T("Please enter 'y', 'n', 'yes' or 'no'."));
    else failureLine(i18n::T(st.error().message));
  }
}

Status Prompt::resolveChoices(PromptDestination destination) {
  auto** target = std::get_if<std::string*>(&destination);
  if (!target) return Fail(fmt::format("{} (unsupported destination type: {})", message_, TypeName(destination)));
  if (*target == nullptr) return Fail(fmt::format("{} (invalid destination: nil)", message_));
  // Holds the default on entry and is overwritten only by a valid choice.
  std::string& dest = **target;

  std::string promptText = message_;
  for (std::size_t i = 0; i < choices_.size(); ++i) promptText += fmt::format("\n{}. {}", i + 1, choices_[i]);
  promptText += i18n::T("\nEnter a number");
  if (!options_.HideDefault && !options_.Required) {
    std::string def;
    // The default is shown as its number: with choices "a" and "b" and "b" stored, the prompt ends
    // in " (2)". The first match wins among duplicates.
    for (std::size_t i = 0; i < choices_.size(); ++i) {
      if (choices_[i] == dest) {
        def = std::to_string(i + 1);
        break;
      }
    }
    promptText += " (" + def + ")";
  }

  for (;;) {
    auto answer = readAnswer(promptText);
    if (!answer) return std::unexpected(answer.error());

    Status st;
    if (answer->empty()) {
      if (options_.Required) st = Refuse("input is empty", kEmpty);
    } else {
      long long n = 0;
      auto [end, ec] = std::from_chars(answer->data(), answer->data() + answer->size(), n);
      if (ec != std::errc() || end != answer->data() + answer->size()) {
        st = Refuse("input is not a number", kNotNumber);
      } else if (n < 1 || static_cast<unsigned long long>(n) > choices_.size()) {
        // With three choices, "0" and "4" are refused here. Testing n < 1 first keeps negative
        // numbers from turning into huge unsigned ones in the cast.
        st = Refuse("input is out of range", kOutOfRange);
      } else {
        dest = choices_[static_cast<std::size_t>(n - 1)];
      }
    }
    if (st || options_.NoLoop) return st;
    // One hint serves every refusal here, an empty required answer included.
    failureLine(i18n::T("Please enter a number between 1 to {{.Count}}.",
                        {{"Count", std::to_string(choices_.size())}}));
  }
}

Prompt NewPrompt(std::string message, PromptOptions options) {
  return Prompt(std::move(message), {}, std::move(options), std::cin, std::cout);
}

Prompt NewChoicesPrompt(std::string message, std::vector<std::string> choices, PromptOptions options) {
  return Prompt(std::move(message), std::move(choices), std::move(options), std::cin, std::cout);
}

}  // namespace sdk::terminal
