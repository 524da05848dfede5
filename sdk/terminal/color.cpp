/*
 * Wraps text in terminal colour sequences, removes them and recognises them, all under one
 * process-wide switch. The named colour functions pass a constant to Colorize, which asks the
 * switch on each call, so a change affects only text coloured afterwards. OwnColorSequenceLength
 * rebuilds the sequences from the same constants and does not look at the switch.
 */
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
  // Decided on the first call, not at program start. The reference returned lets the functions
  // below overwrite the stored decision.
  static bool on = Decide();
  return on;
}

}  // namespace

bool ColorsEnabled() { return Switch(); }
void InitColorSupport() { Switch() = Decide(); }
void SetColorsEnabledForTesting(bool on) { Switch() = on; }

std::string Colorize(std::string_view text, const Color& color) {
  if (!ColorsEnabled()) return std::string(text);
  // The codes are joined by semicolons: {36, 1} gives "\x1b[36;1m" before the text, and the reset
  // follows it.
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
  // Matches at most two codes of one or two digits, which covers the constants below; a colour
  // with more codes needs a wider pattern.
  static const RE2 re("\\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  std::string out(text);
  if (text.find('\x1B') == std::string_view::npos) return out;  // nothing to remove
  RE2::GlobalReplace(&out, re, "");
  return out;
}

namespace {

// The colours of the UI's colour functions.
const Color kBold = {1};
const Color kCyanBold = {36, 1};
const Color kGreenBold = {32, 1};
const Color kRedBold = {31, 1};
const Color kMagentaBold = {35, 1};
const Color kYellowBold = {33, 1};
const Color kBrightYellowBold = {93, 1};
const Color kYellow = {33};

}  // namespace

std::string HeaderColor(std::string_view t) { return Colorize(t, kBold); }
std::string TableContentHeaderColor(std::string_view t) { return Colorize(t, kCyanBold); }
std::string EntityNameColor(std::string_view t) { return Colorize(t, kCyanBold); }
std::string PromptColor(std::string_view t) { return Colorize(t, kCyanBold); }
std::string SuccessColor(std::string_view t) { return Colorize(t, kGreenBold); }
std::string FailureColor(std::string_view t) { return Colorize(t, kRedBold); }
std::string WarningColor(std::string_view t) { return Colorize(t, kMagentaBold); }
std::string CommandColor(std::string_view t) { return Colorize(t, kYellowBold); }
std::string AdvisoryColor(std::string_view t) { return Colorize(t, kYellowBold); }
std::string HighlightCommand(std::string_view t) { return Colorize(t, kBrightYellowBold); }
std::string YellowColor(std::string_view t) { return Colorize(t, kYellow); }

std::size_t OwnColorSequenceLength(std::string_view text) {
  static const std::vector<std::string> sequences = [] {
    std::vector<std::string> out = {"\x1b[0m"};
    // A new colour constant must be listed here as well, and the sequence built exactly as
    // Colorize builds it, or its text is no longer recognised.
    for (const Color* c : {&kBold, &kCyanBold, &kGreenBold, &kRedBold, &kMagentaBold, &kYellowBold,
                           &kBrightYellowBold, &kYellow}) {
      std::string seq = "\x1b[";
      for (std::size_t i = 0; i < c->size(); ++i) {
        if (i) seq += ';';
        seq += std::to_string((*c)[i]);
      }
      out.push_back(seq + "m");
    }
    return out;
  }();
  // Each sequence ends in its only 'm', so none is the beginning of another and the order of the
  // list does not matter.
  for (const auto& seq : sequences)
    if (text.starts_with(seq)) return seq.size();
  return 0;
}

}  // namespace sdk::terminal
