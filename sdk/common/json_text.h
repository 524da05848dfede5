// JSON text as the host and the services expect it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sdk::json {

// Writes <, > and & as \u003c, \u003e, \u0026 and the line and paragraph
// separators as \u2028, \u2029 (safe to embed in HTML and scripts).
std::string EscapeHTML(std::string text);

// Dumps a value (indent < 0: compact) with invalid UTF-8 replaced by U+FFFD and
// the escapes of EscapeHTML applied; no final line break.
std::string Dump(const nlohmann::ordered_json& value, int indent = -1);
std::string Dump(const nlohmann::json& value, int indent = -1);

// Appends `text` as a JSON string, quoted and escaped exactly as Dump writes a
// string value (so a writer can produce text without building a document).
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace sdk::json
