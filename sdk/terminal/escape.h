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
// well-formed UTF-8 as \xHH, and as \uHHHH the C1 control characters
// U+0080..U+009F, the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) and the invisible U+200B, U+2060 and U+FEFF;
// everything else is kept as it is (the joiners U+200C and U+200D too).
std::string EscapeControls(std::string_view text, EscapeOptions options = {});

// The form for lines the UI writes: line feeds and the UI's own colours kept.
inline std::string EscapeForTerminal(std::string_view text) {
  return EscapeControls(text, EscapeOptions{true, true});
}

}  // namespace sdk::terminal
