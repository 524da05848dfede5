#include "sdk/config/json_writer.h"

#include <charconv>
#include <cmath>

namespace sdk::config {

std::string FormatNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[512];
  std::to_chars_result r;
  if (std::trunc(value) == value) {
    // The shortest fixed form of an integral double has no fraction.
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, value);
  }
  return std::string(buf, r.ptr);
}

namespace {

// Levels below this one are indented; deeper values are written on one line,
// so that the indentation of a deeply nested value cannot grow the file by
// the square of its depth.
constexpr int kIndentedLevels = 10;

template <class J>
void Write(const J& v, int depth, std::string& out) {
  const bool indented = depth < kIndentedLevels;
  auto newline = [&](int d) {
    if (!indented) return;
    out += '\n';
    out.append(static_cast<std::size_t>(d) * 2, ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        out += J(it.key()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += indented ? ": " : ":";
        Write(it.value(), depth + 1, out);
      }
      newline(depth);
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        Write(e, depth + 1, out);
      }
      newline(depth);
      out += ']';
      return;
    }
    case nlohmann::json::value_t::number_float:
      out += FormatNumber(v.template get<double>());
      return;
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
    default:
      // Strings, booleans, null and exact integers.
      out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string WriteIndented(const nlohmann::json& value) {
  std::string out;
  Write(value, 0, out);
  return out;
}

std::string WriteIndented(const nlohmann::ordered_json& value) {
  std::string out;
  Write(value, 0, out);
  return out;
}

}  // namespace sdk::config
