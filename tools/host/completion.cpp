// zoltcloud completion bash: a bash completion script. The host's own words
// are completed from a fixed list; everything after "catalog" is asked of
// the plug-in through `zoltcloud __complete catalog WORDS...`, which answers
// one candidate a line for the last word. The script completes the command
// under the name this program was started by (zoltcloud-dev when installed
// under that name).
#include <iostream>
#include <string>

#include "tools/host/host.h"

namespace host {

namespace {

constexpr const char* kBashScript = R"SCRIPT(# bash completion for @NAME@; load it with: source <(@NAME@ completion bash)
@FUNCTION@() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  COMPREPLY=()
  if [[ ${COMP_CWORD} -eq 1 ]]; then
    COMPREPLY=($(compgen -W "catalog completion config help login plugin resource target" -- "$cur"))
    return 0
  fi
  case "${COMP_WORDS[1]}" in
    catalog)
      local candidates
      candidates="$("${COMP_WORDS[0]}" __complete catalog "${COMP_WORDS[@]:2:COMP_CWORD-1}" 2>/dev/null)" || return 0
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
      ;;
    resource)
      [[ ${COMP_CWORD} -eq 2 ]] && COMPREPLY=($(compgen -W "groups" -- "$cur"))
      ;;
    completion)
      [[ ${COMP_CWORD} -eq 2 ]] && COMPREPLY=($(compgen -W "bash" -- "$cur"))
      ;;
    plugin)
      [[ ${COMP_CWORD} -eq 2 ]] && COMPREPLY=($(compgen -W "install list uninstall update" -- "$cur"))
      ;;
  esac
  return 0
}
complete -o default -F @FUNCTION@ @NAME@
)SCRIPT";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

int Completion(const Args& args, const std::string& program) {
  if (args.size() != 1 || args[0] != "bash") {
    throw UsageError{args.empty() ? "completion wants a shell: bash" : "unsupported shell '" + args[0] + "'",
                     "completion"};
  }
  std::string name = program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
  if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
                          std::string::npos) {
    name = "zoltcloud";
  }
  std::string function = "_" + name + "_complete";
  for (char& c : function) {
    if (c == '.' || c == '-') c = '_';
  }
  std::string script = kBashScript;
  ReplaceAll(script, "@NAME@", name);
  ReplaceAll(script, "@FUNCTION@", function);
  std::cout << script;
  return kExitOK;
}

}  // namespace host
