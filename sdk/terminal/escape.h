// Text from outside (service answers, files, the environment) made safe to put
// on a terminal: control characters become visible escapes instead of acting
// on the terminal (moving the cursor, clearing the screen, retitling the
// window).
#pragma once

#include <string>
#include <string_view>

namespace sdk::terminal {

struct EscapeOptions {
  // Line feeds stay (tables and messages split lines at them).
  bool keepLineFeeds = true;
  // The colour sequences the UI's colour functions write (their exact forms
  // only) stay while colour output is on.
  bool keepColors = false;
};

// Writes every C0 control character, DEL and every byte that is not part of
// well-formed UTF-8 as \xHH, and the C1 control characters U+0080..U+009F as
// \u00HH; everything else is kept as it is.
std::string EscapeControls(std::string_view text, EscapeOptions options = {});

// The form for lines the UI writes: line feeds and the UI's own colours kept.
inline std::string EscapeForTerminal(std::string_view text) {
  return EscapeControls(text, EscapeOptions{true, true});
}

}  // namespace sdk::terminal
