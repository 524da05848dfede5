// Help texts of the development host.
#include <string>

#include "tools/host/host.h"

namespace host {

// Maps a command name to its fixed usage text by comparing it with one name after another, without
// any state. Dispatch prints the result on standard output when help is asked for, and main prints
// it on standard error below the message of a UsageError. The texts repeat option names, defaults
// and limits that live in the commands' own code, so a change there needs the same change here.
std::string HelpText(const std::string& command) {
  // The empty name stands for the host itself. Dispatch passes it for a call without arguments and
  // for "help" without a topic, and a UsageError with an empty command leads here as well.
  if (command.empty()) {
    return "Usage: zoltcloud COMMAND [ARGS...]\n"
           "\n"
           "Development host for the catalog plug-in: signs in, keeps the host\n"
           "configuration and runs the plug-in's commands.\n"
           "\n"
           "Commands:\n"
           "  login      sign in with an API key\n"
           "  target     show or set the targeted resource group\n"
           "  resource   list the resource groups of the account (resource groups)\n"
           "  completion print a bash completion script (source <(zoltcloud completion bash))\n"
           "  config     set the locale, trace, colour and plug-in repository settings\n"
           "  plugin     install, list, update and uninstall plug-ins\n"
           "  catalog    run a command of the catalog plug-in (zoltcloud catalog --help)\n"
           "  help       show help of a command (zoltcloud help COMMAND)\n"
           "\n"
           "Files: the configuration directory is $ZOLTCLOUD_CONFIG_HOME when set, else\n"
           "~/.zoltcloud when it exists, else ~/.halvane. The plug-in is $ORBISEL_PLUGIN,\n"
           "else the installed one (plugins/orbisel/orbisel in the configuration\n"
           "directory), else the orbisel executable beside this one.\n";
  }
  // Login reads these same options through TakeOption, and the default "local" is the starting
  // value of its `cloud` variable.
  if (command == "login") {
    return "Usage: zoltcloud login -a ENDPOINT [--apikey KEY]\n"
           "\n"
           "Signs in to the IAM token service at ENDPOINT/identity/token with an API key\n"
           "and stores the API endpoint, the tokens and the account in the host\n"
           "configuration. A targeted resource group is cleared: set one with\n"
           "'zoltcloud target -g GROUP'.\n"
           "\n"
           "Options:\n"
           "  -a, --api ENDPOINT   API endpoint, an http:// or https:// URL\n"
           "  --apikey KEY         API key; when left out, $ZOLTCLOUD_API_KEY is used\n"
           "  --cloud NAME         cloud name to record (default: local)\n";
  }
  // Login clears the targeted group and its last line of output sends the user to `target -g`, so
  // that option is named in both places.
  if (command == "target") {
    return "Usage: zoltcloud target [-g GROUP]\n"
           "\n"
           "Without options, shows the API endpoint, account and resource group.\n"
           "\n"
           "Options:\n"
           "  -g GROUP   target the resource group GROUP (its ID or name), which must\n"
           "             exist in the account ('zoltcloud resource groups' lists them)\n";
  }
  // Completion takes exactly one word, "bash"; anything else raises a UsageError that shows this
  // text. The `__complete` command, which the script calls for words after "catalog", is left out
  // of the host's list of commands.
  if (command == "completion") {
    return "Usage: zoltcloud completion bash\n"
           "\n"
           "Prints a bash completion script. Load it in the running shell with\n"
           "  source <(zoltcloud completion bash)\n"
           "(zoltcloud must be on the PATH). Words after 'catalog' are completed by the\n"
           "plug-in.\n";
  }
  // "groups" is also the word that the bash script offers after "resource", so the two have to
  // change together.
  if (command == "resource") {
    return "Usage: zoltcloud resource groups\n"
           "\n"
           "Lists the resource groups of the signed-in account: name, ID, whether it\n"
           "is the default group, and state.\n";
  }
  // RepositoryURL reads the --plugin-repo setting only when ZOLTCLOUD_PLUGIN_REPO is empty, and
  // falls back to the API endpoint when the setting is empty too. That fallback is the default
  // named here.
  if (command == "config") {
    return "Usage: zoltcloud config [--locale LOCALE] [--trace VALUE] [--color VALUE] [--plugin-repo URL]\n"
           "\n"
           "Without options, shows the settings.\n"
           "\n"
           "Options:\n"
           "  --locale LOCALE   one of de_DE en_US es_ES fr_FR it_IT ja_JP ko_KR pt_BR\n"
           "                    zh_Hans zh_Hant, or CLEAR to remove the setting\n"
           "  --trace VALUE     true, false or the path of a trace file\n"
           "  --color VALUE     true, false, or CLEAR to remove the setting; the plug-in\n"
           "                    gets it as ZOLTCLOUD_COLOR unless the environment sets\n"
           "                    ZOLTCLOUD_COLOR or HALVANE_COLOR itself\n"
           "  --plugin-repo URL address of the plug-in repository that 'plugin update'\n"
           "                    asks, or CLEAR to remove the setting (default: the API\n"
           "                    endpoint)\n";
  }
  // The 5 seconds are plain text here, while AskPlugin works out the number in its message from
  // kCandidateHandShakeTimeout; changing that constant means editing this text. The path
  // /hv/list/NAME is likewise the one that Update builds.
  if (command == "plugin") {
    return "Usage: zoltcloud plugin install PATH\n"
           "       zoltcloud plugin list\n"
           "       zoltcloud plugin update NAME [-r production]\n"
           "       zoltcloud plugin uninstall NAME\n"
           "\n"
           "install    asks the executable PATH for its metadata (SendMetadata) and\n"
           "           copies it into the plug-in directory as plugins/NAME/NAME, NAME\n"
           "           being the name it announces; 'zoltcloud catalog' then runs it\n"
           "list       shows each installed plug-in and the version it announces\n"
           "update     installs the latest version that the plug-in repository lists\n"
           "           when it is newer than the installed one; NAME is the\n"
           "           repository's name (kantile) or the installed one (orbisel)\n"
           "uninstall  removes the plug-in's executable and its directory\n"
           "\n"
           "The plug-in repository is $ZOLTCLOUD_PLUGIN_REPO when set, else the setting\n"
           "of 'zoltcloud config --plugin-repo', else the API endpoint of the login; it\n"
           "answers the list of published versions at /hv/list/NAME. An executable that\n"
           "does not answer valid metadata within 5 seconds is refused and the installed\n"
           "version stays in place.\n";
  }
  // Dispatch hands both `catalog --help` and `help catalog` to the plug-in and does not print this
  // text for them. It serves a UsageError whose command is "catalog".
  if (command == "catalog") {
    return "Usage: zoltcloud catalog [COMMAND...] [ARGS...]\n"
           "\n"
           "Runs the catalog plug-in. 'zoltcloud catalog --help' shows its commands.\n";
  }
  // Empty means that there is no such topic. Dispatch turns it into a UsageError, so `help foo`
  // ends with status 2, and so does `help help`, which has no branch here. A new command without a
  // branch would be reported as unknown in the same way.
  return "";
}

}  // namespace host
