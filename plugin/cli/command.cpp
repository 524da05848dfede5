/*
 * Splits a flag's comma-separated name string into names and copies command trees.
 */
#include "plugin/cli/command.h"

namespace kt::cli {

namespace {
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}
}  // namespace

std::vector<std::string> Flag::Names() const {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= name.size()) {
    auto j = name.find(',', i);
    // The last name has no comma after it and runs to the end; i then becomes size() + 1, which
    // stops the loop.
    if (j == std::string::npos) j = name.size();
    auto n = Trim(name.substr(i, j - i));
    if (!n.empty()) out.push_back(n);
    i = j + 1;
  }
  return out;
}

std::string Flag::LongName() const {
  auto n = Names();
  return n.empty() ? std::string() : n.front();
}

CommandPtr Command::Clone() const {
  auto c = std::make_shared<Command>(*this);
  // The copy shares its sub-commands with the original until each pointer is replaced by a clone.
  for (auto& s : c->subcommands) s = s->Clone();
  return c;
}

}  // namespace kt::cli
