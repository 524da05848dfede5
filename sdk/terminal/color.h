// Terminal colour sequences and the process-wide decision whether to use them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sdk::terminal {

using Color = std::vector<int>;  // terminal attribute codes, e.g. {33, 1}

// Whether colour output is on for this process (decided once, on first use,
// from ZOLTCLOUD_COLOR / HALVANE_COLOR, NO_COLOR and whether standard output is a
// console).
bool ColorsEnabled();
// Re-makes the decision from the current environment.
void InitColorSupport();
// Test hook: forces colour output on or off.
void SetColorsEnabledForTesting(bool on);

// Wraps text in the colour when colour output is on; otherwise returns it unchanged.
std::string Colorize(std::string_view text, const Color& color);
// Removes colour sequences.
std::string Decolorize(std::string_view text);
// Length of the colour sequence at the start of `text` when it is one that the
// colour functions below write (their colours and the reset), else 0.
std::size_t OwnColorSequenceLength(std::string_view text);

std::string HeaderColor(std::string_view text);
std::string TableContentHeaderColor(std::string_view text);
std::string EntityNameColor(std::string_view text);
std::string PromptColor(std::string_view text);
std::string SuccessColor(std::string_view text);
std::string FailureColor(std::string_view text);
std::string WarningColor(std::string_view text);
std::string CommandColor(std::string_view text);
std::string AdvisoryColor(std::string_view text);
// Bright yellow and bold (93, 1): command examples inside messages.
std::string HighlightCommand(std::string_view text);
// Yellow (33): the "deprecated" stage label.
std::string YellowColor(std::string_view text);

}  // namespace sdk::terminal
