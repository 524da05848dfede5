// zoltcloud completion bash: a bash completion script. The host's own words
// are completed from a fixed list; everything after "catalog" is asked of
// the plug-in through `zoltcloud __complete catalog WORDS...`, which answers
// one candidate a line for the last word.
#include <iostream>
#include <string>

#include "tools/host/host.h"

namespace host {

namespace {

constexpr const char* kBashScript = R"SCRIPT(# bash completion for zoltcloud; load it with: source <(zoltcloud completion bash)
_zoltcloud_complete() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  COMPREPLY=()
  if [[ ${COMP_CWORD} -eq 1 ]]; then
    COMPREPLY=($(compgen -W "catalog completion config help login resource target" -- "$cur"))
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
  esac
  return 0
}
complete -o default -F _zoltcloud_complete zoltcloud
)SCRIPT";

}  // namespace

int Completion(const Args& args) {
  if (args.size() != 1 || args[0] != "bash") {
    throw UsageError{args.empty() ? "completion wants a shell: bash" : "unsupported shell '" + args[0] + "'",
                     "completion"};
  }
  std::cout << kBashScript;
  return kExitOK;
}

}  // namespace host
