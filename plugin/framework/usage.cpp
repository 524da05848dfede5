/*
 * Writes the usage line of a command from its flags. usageDecorator drops hidden flags, sorts the
 * rest so that grouped flags come first, collects those into exclusive sets, and prints the
 * ungrouped flags before the sets. The sort and the grouped count depend on each other: the count
 * is used as the index of the first ungrouped flag.
 */
#include "plugin/framework/usage.h"

#include <algorithm>
#include <cctype>

#include "sdk/common/error.h"

namespace kt::usage {

namespace {

std::string JoinStrings(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The set an alternative belongs to: the text up to the first blank, or the
// unnamed set when there is no blank.
std::string SetOf(const std::string& group) {
  auto blank = group.find(' ');
  return blank == std::string::npos ? std::string() : group.substr(0, blank);
}

}  // namespace

// "target-version" without a target text gives "--target-version VERSION"; a one-letter name gets
// a single dash.
std::string formatFlag(const cli::Flag& flag) {
  std::string first = flag.name.substr(0, flag.name.find(','));
  std::string dash = (first.size() == 1 ? "-" : "--") + first;
  if (flag.IsSwitch()) return dash;
  if (std::string target = flag.Target(); !target.empty()) return dash + " " + target;
  auto lastDash = first.rfind('-');
  std::string placeholder = lastDash == std::string::npos ? first : first.substr(lastDash + 1);
  for (auto& c : placeholder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return dash + " " + placeholder;
}

// Three stable sorts run from the weakest key to the strongest, so each keeps the earlier order
// among equals. Swapping them would change the priority.
void sortFlags(std::vector<cli::Flag>& flags) {
  std::stable_sort(flags.begin(), flags.end(),
                   [](const cli::Flag& a, const cli::Flag& b) { return a.name < b.name; });
  std::stable_sort(flags.begin(), flags.end(),
                   [](const cli::Flag& a, const cli::Flag& b) { return a.Required() && !b.Required(); });
  std::stable_sort(flags.begin(), flags.end(), [](const cli::Flag& a, const cli::Flag& b) {
    const std::string ga = a.Group(), gb = b.Group();
    if (ga.empty() || gb.empty()) return !ga.empty() && gb.empty();
    return ga < gb;
  });
}

GroupedFlags extractGroupedFlags(const std::vector<cli::Flag>& sorted) {
  GroupedFlags out;
  for (const auto& f : sorted) {
    const std::string group = f.Group();
    if (group.empty()) continue;
    const std::string set = SetOf(group);
    // Has to precede the insertion below, which creates the set and would make it look known.
    if (!out.sets.count(set)) out.setNames.push_back(set);
    out.sets[set][group].push_back(f);
    ++out.count;
  }
  std::sort(out.setNames.begin(), out.setNames.end());
  return out;
}

void usageDecorator(cli::Command& command, const std::vector<std::string>& parentPath) {
  // A usage text written by hand wins, and a second pass changes nothing.
  if (!command.usage.empty()) return;
  std::string line = "zoltcloud catalog";
  if (!parentPath.empty()) {
    line += ' ';
    line += JoinStrings(parentPath, " ");
  }
  line += " " + command.name;

  std::vector<cli::Flag> visible;
  for (const auto& f : command.flags)
    if (!f.hidden) visible.push_back(f);
  sortFlags(visible);
  GroupedFlags grouped = extractGroupedFlags(visible);

  for (std::size_t i = grouped.count; i < visible.size(); ++i) {
    const auto& f = visible[i];
    const std::string text = formatFlag(f);
    if (f.Repeated() && f.Required()) {
      line += " " + text + " [" + text + " ...]";
    } else if (f.Repeated()) {
      line += " [" + text + " ...]";
    } else if (f.Required()) {
      line += " " + text;
    } else {
      line += " [" + text + "]";
    }
  }

  // Flags grouped as "src file" and "src id" form the set "src" with two alternatives, printed
  // like "(--version VERSION | --zipurl ZIPURL)". Flags with the same full group text stand
  // together in one alternative.
  for (const auto& set : grouped.setNames) {
    std::vector<std::string> alternatives;
    for (const auto& [alt, altFlags] : grouped.sets[set]) {
      std::vector<std::string> texts;
      for (const auto& f : altFlags) texts.push_back(formatFlag(f));
      std::sort(texts.begin(), texts.end());
      alternatives.push_back(JoinStrings(texts, " "));
    }
    std::sort(alternatives.begin(), alternatives.end());
    const std::string wrapped = " (" + JoinStrings(alternatives, " | ") + ")";
    // Hidden flags are already gone, so hiding one of two alternatives also ends here.
    if (alternatives.size() < 2)
      throw sdk::FatalError("Exclusive flag group must have at least two distinct groups: " + wrapped);
    line += wrapped;
  }
  command.usage = line;
}

}  // namespace kt::usage
