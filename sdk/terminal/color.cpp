#include "sdk/terminal/color.h"

#include <re2/re2.h>
#include <unistd.h>

#include "sdk/env/env.h"

namespace sdk::terminal {

namespace {

bool Decide() {
  std::string c = env::COLOR.Get();
  if (c == "false") return false;
  if (c == "true") return true;
  // NO_COLOR (a non-empty value) turns colour off unless the host's own
  // setting is given.
  if (c.empty() && !env::Getenv("NO_COLOR").empty()) return false;
  return ::isatty(STDOUT_FILENO) == 1;
}

bool& Switch() {
  static bool on = Decide();
  return on;
}

}  // namespace

bool ColorsEnabled() { return Switch(); }
void InitColorSupport() { Switch() = Decide(); }
void SetColorsEnabledForTesting(bool on) { Switch() = on; }

std::string Colorize(std::string_view text, const Color& color) {
  if (!ColorsEnabled()) return std::string(text);
  std::string out = "\x1b[";
  for (std::size_t i = 0; i < color.size(); ++i) {
    if (i) out += ';';
    out += std::to_string(color[i]);
  }
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string Decolorize(std::string_view text) {
  static const RE2 re("\\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  std::string out(text);
  if (text.find('\x1B') == std::string_view::npos) return out;  // nothing to remove
  RE2::GlobalReplace(&out, re, "");
  return out;
}

std::string HeaderColor(std::string_view t) { return Colorize(t, {1}); }
std::string TableContentHeaderColor(std::string_view t) { return Colorize(t, {36, 1}); }
std::string EntityNameColor(std::string_view t) { return Colorize(t, {36, 1}); }
std::string PromptColor(std::string_view t) { return Colorize(t, {36, 1}); }
std::string SuccessColor(std::string_view t) { return Colorize(t, {32, 1}); }
std::string FailureColor(std::string_view t) { return Colorize(t, {31, 1}); }
std::string WarningColor(std::string_view t) { return Colorize(t, {35, 1}); }
std::string CommandColor(std::string_view t) { return Colorize(t, {33, 1}); }
std::string AdvisoryColor(std::string_view t) { return Colorize(t, {33, 1}); }
std::string HighlightCommand(std::string_view t) { return Colorize(t, {93, 1}); }
std::string YellowColor(std::string_view t) { return Colorize(t, {33}); }

}  // namespace sdk::terminal
