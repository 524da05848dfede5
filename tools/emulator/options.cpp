/*
 * Turns the command line into one Options value, or into a message saying what is wrong with it,
 * and builds the text that --help prints. ParseOptions walks the arguments once from left to
 * right, checks values as it reads them and gives up at the first error. Rules that tie two
 * options together are checked only after the walk, so the order of options on the command line
 * does not matter for them. The permission names in the help and in the --deny check both come
 * from PermissionNames, so these two cannot drift apart. An option that takes a value is named in
 * three places that must be kept in step: the help text, the set of value options and the branch
 * that stores it.
 */
#include "tools/emulator/options.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <string_view>

#include "tools/emulator/kantile_store.h"

namespace emu {

namespace {

// Reads a whole decimal number within min..max, both included. The caller's variable is written
// only on success, so a rejected value leaves the default in place. T is given explicitly where
// the limits and the target would otherwise deduce different types.
template <class T>
bool ParseNumber(std::string_view text, T& out, T min, T max) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end pointer must be
  // compared too: "12x" parses as 12 but ends one character early and is refused. Empty text,
  // leading spaces, a leading plus sign and numbers too large for T fail as well.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace

// Builds the text afresh at each call, because the permission list, the fault options and the
// built-in API keys are spliced in from their own definitions.
std::string HelpText() {
  std::string perms;
  // The padding puts each name in the column where the descriptions of the other options start.
  for (const auto& p : PermissionNames()) perms += "                             " + p + "\n";
  return std::string(
             "Usage: kantile-emulator [OPTIONS]\n"
             "\n"
             "Serves local stand-ins of the catalog-management API (/api/v1-beta/..., /ui/v1/...),\n"
             "the global service catalog (/api/v1/...), the IAM token service\n"
             "(/identity/token) and the resource groups of the account (/v2/resource_groups)\n"
             "on one address. The first line on standard output is the base URL, printed\n"
             "once connections are accepted. SIGINT or SIGTERM stops it.\n"
             "\n"
             "Options:\n"
             "  --listen HOST:PORT         address to serve on (default 127.0.0.1:0; port 0\n"
             "                             picks a free port; IPv6 as [::1]:PORT)\n"
             "  --tls-cert FILE            serve HTTPS with this PEM certificate...\n"
             "  --tls-key FILE             ...and this PEM private key\n"
             "  --tls-self-signed          serve HTTPS with a certificate made at start for\n"
             "                             localhost and 127.0.0.1\n"
             "  --write-cert FILE          write that certificate (PEM) here for clients to trust\n"
             "  --token-lifetime SECONDS   lifetime of issued access tokens (default 3600)\n"
             "  --refresh-lifetime SECONDS lifetime of issued refresh tokens (default 2592000)\n"
             "  --apikey KEY[=ACCOUNT]     accept another API key, for ACCOUNT (default: the\n"
             "                             built-in account); repeatable\n"
             "  --deny PERMISSION          switch a permission off; repeatable. One of:\n") +
         perms +
         "  --state FILE               load the model from FILE if it exists; save it there\n"
         "                             on a clean stop\n"
         "  --no-seed                  start with no catalogs (when no state is loaded)\n"
         "  --replace-kinds            an update (PUT) of an offering or a catalog replaces\n"
         "                             the whole stored record with the body, as the\n"
         "                             production service does: kinds, versions, plans and\n"
         "                             the members the emulator does not model (default:\n"
         "                             an offering keeps its kinds, and stored members the\n"
         "                             emulator does not model stay unless the body has them)\n"
         "  --categories FILE          serve the JSON document in FILE as the category\n"
         "                             tree (any shape, for testing clients)\n"
         "  --job-seconds SECONDS      validation and preinstall jobs end this long after\n"
         "                             the request (default 5)...\n"
         "  --job-polls N              ...or on the Nth status read (default 3)\n"
         "  --max-body BYTES           largest request body accepted (default 1048576)\n"
         "  --version-answer WHAT      version lookups answer the offering in full (default),\n"
         "                             without kinds (no-kinds), or with a first kind\n"
         "                             without versions (no-versions)\n"
         "  --log FILE                 append one line per request to FILE\n"
         "  --log-requests             log lines also carry the query and the body of each\n"
         "                             catalog and search request, after tabs\n"
         "  --log-connections          the log also gets a line \"<time> - CONNECT #N\" for\n"
         "                             every connection accepted (N counts from 1)\n"
         "  --latency MS               wait MS milliseconds before every answer, and before\n"
         "                             the handshake of every new connection, as across a\n"
         "                             network (default 0)\n"
         "  --request-timeout SECONDS  a request must have arrived whole SECONDS after\n"
         "                             its first byte, or its connection ends (default 10)\n"
         "  --plugin-versions V1,V2    versions the plug-in listing /hv/list/kantile\n"
         "                             answers, in order (default 0.5.2; empty: none)\n"
         "  --plugin-repo DIR          serve the plug-in repository from DIR: one folder\n"
         "                             per published version, named by it (0.5.3), holding\n"
         "                             the executable; the listing names each version, its\n"
         "                             download address and size, oldest first, as DIR\n"
         "                             holds them at the time of the request\n"
         "  --pandex-objects FILE      add the JSON array of catalog objects in FILE to\n"
         "                             the global catalog\n"
         "  --static-root DIR          answer a GET whose path names a file below DIR\n"
         "                             with that file, as a JSON answer of the services\n"
         "                             (after their token check)\n"
         "  --verbose                  log requests to standard error\n" +
         FaultHelpText() +
         "  --help                     show this text\n"
         "\n"
         "Sign-in: POST /identity/token with Basic credentials of the client \"hv\", form\n"
         "fields grant_type=urn:zolt:params:oauth:grant-type:apikey and apikey=" +
         kDefaultAPIKey +
         "\n"
         "(or " + kOtherAPIKey +
         " for a second account), or grant_type=refresh_token with\n"
         "refresh_token. Every other path needs \"Authorization: Bearer <access token>\".\n"
         "A validation whose override values hold \"force_failure\": true ends invalid.\n";
}

// On success the result holds the defaults overlaid with what was given. A repeated option
// replaces its earlier value, except --apikey, --deny and --fault, which add up.
std::expected<Options, std::string> ParseOptions(int argc, char** argv) {
  Options o;
  // The built-in keys go in before the walk, so an --apikey that names one of them moves that key
  // to another account instead of being overwritten here.
  o.apiKeys[kDefaultAPIKey] = kDefaultAccount;
  o.apiKeys[kOtherAPIKey] = kOtherAccount;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    // Splits at the first equals sign only, so "--apikey=KEY=ACCOUNT" gives the option "--apikey"
    // and the value "KEY=ACCOUNT". hasValue keeps "--state=" (an empty value) apart from "--state"
    // (value in the next argument).
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // Fetches the value of the current option. Without an inline value it advances the loop's own
    // index, so the next argument is consumed and not read as an option; it is taken as it stands,
    // even if it starts with dashes. Call it at most once per option.
    auto need = [&]() -> std::expected<std::string, std::string> {
      if (hasValue) return std::string(value);
      if (i + 1 >= argc) return std::unexpected("option " + std::string(arg) + " needs a value");
      return std::string(argv[++i]);
    };
    // Refuses an inline value on a switch, such as "--verbose=1". The branches set their member
    // regardless, which does no harm: the error ends the parse below and the options are
    // discarded.
    auto flag = [&]() -> std::expected<void, std::string> {
      if (hasValue) return std::unexpected("option " + std::string(arg) + " takes no value");
      return {};
    };
    std::expected<void, std::string> st;
    // Help does not end the walk, so a bad option after it is still reported as an error instead
    // of the help being shown.
    if (arg == "--help" || arg == "-h") {
      st = flag();
      o.help = true;
    } else if (arg == "--tls-self-signed") {
      st = flag();
      o.tlsSelfSigned = true;
    } else if (arg == "--verbose") {
      st = flag();
      o.verbose = true;
    } else if (arg == "--log-requests") {
      st = flag();
      o.logRequests = true;
    } else if (arg == "--log-connections") {
      st = flag();
      o.logConnections = true;
    } else if (arg == "--no-seed") {
      st = flag();
      o.seed = false;
    } else if (arg == "--replace-kinds") {
      st = flag();
      o.replaceKinds = true;
    } else {
      // Unknown names are turned away here, before a value is fetched, so the message speaks of
      // the option and not of a missing value. A name listed here without a branch below would
      // have its value swallowed silently.
      static const std::set<std::string_view> kValueOptions = {
          "--listen", "--tls-cert", "--tls-key", "--write-cert", "--token-lifetime", "--refresh-lifetime",
          "--apikey", "--deny", "--state", "--log", "--job-seconds", "--job-polls", "--max-body", "--version-answer",
          "--plugin-versions", "--plugin-repo", "--categories", "--pandex-objects", "--fault", "--latency",
          "--static-root", "--request-timeout"};
      if (kValueOptions.count(arg) == 0) return std::unexpected("unknown option '" + std::string(arg) + "' (see --help)");
      auto v = need();
      if (!v) return std::unexpected(v.error());
      const std::string& text = *v;
      if (arg == "--listen") {
        // The last colon separates the port, since an IPv6 host has colons of its own:
        // "[::1]:8080" splits into "[::1]" and "8080", and the brackets are then dropped to leave
        // "::1".
        std::size_t colon = text.rfind(':');
        if (colon == std::string::npos) return std::unexpected("--listen wants HOST:PORT, got '" + text + "'");
        std::string host = text.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // Tested after the brackets are gone, so "[]:80" is refused just like ":80".
        if (host.empty()) return std::unexpected("--listen wants HOST:PORT, got '" + text + "'");
        if (!ParseNumber(std::string_view(text).substr(colon + 1), o.port, 0, 65535)) {
          return std::unexpected("--listen: bad port in '" + text + "'");
        }
        o.host = host;
      } else if (arg == "--tls-cert") {
        o.tlsCert = text;
      } else if (arg == "--tls-key") {
        o.tlsKey = text;
      } else if (arg == "--write-cert") {
        o.writeCert = text;
      } else if (arg == "--token-lifetime") {
        // The upper limit is ten years of 365 days, 315360000 seconds.
        if (!ParseNumber<int64_t>(text, o.tokenLifetime, 1, 10LL * 365 * 24 * 3600)) {
          return std::unexpected("--token-lifetime wants a positive number of seconds, got '" + text + "'");
        }
      } else if (arg == "--refresh-lifetime") {
        if (!ParseNumber<int64_t>(text, o.refreshLifetime, 1, 10LL * 365 * 24 * 3600)) {
          return std::unexpected("--refresh-lifetime wants a positive number of seconds, got '" + text + "'");
        }
      } else if (arg == "--apikey") {
        std::size_t eq = text.find('=');
        // Without an equals sign the position is npos and substr yields the whole text as the key,
        // which then belongs to the default account. "KEY=" is an error and does not fall back to
        // that account.
        std::string key = text.substr(0, eq);
        if (key.empty()) return std::unexpected("--apikey wants KEY or KEY=ACCOUNT");
        o.apiKeys[key] = eq == std::string::npos ? kDefaultAccount : text.substr(eq + 1);
        if (o.apiKeys[key].empty()) return std::unexpected("--apikey " + key + "= names no account");
      } else if (arg == "--deny") {
        // The store compares permissions by exact name, so a misspelt one would switch nothing
        // off; it is refused here with the list of known names.
        if (PermissionNames().count(text) == 0) {
          std::string known;
          for (const auto& p : PermissionNames()) known += " " + p;
          return std::unexpected("--deny: unknown permission '" + text + "'; known:" + known);
        }
        o.denied.insert(text);
      } else if (arg == "--state") {
        o.statePath = text;
      } else if (arg == "--log") {
        o.logPath = text;
      } else if (arg == "--plugin-repo") {
        std::error_code ec;
        // The error_code overload reports failure as false instead of throwing, so a path that is
        // missing or cannot be examined gets the same message as a plain file.
        if (!std::filesystem::is_directory(text, ec)) {
          return std::unexpected("--plugin-repo: '" + text + "' is not a folder");
        }
        o.pluginRepoPath = text;
      } else if (arg == "--plugin-versions") {
        o.pluginVersionsGiven = true;
        o.pluginVersions.clear();
        // Only the break ends this loop once it is entered; empty text skips it and leaves no
        // versions. "0.5.2,0.5.3" yields characters 0 to 4, then everything from 6 on. Empty items
        // are kept, so "0.5.2," gives a second, empty version.
        for (std::size_t start = 0; !text.empty();) {
          std::size_t comma = text.find(',', start);
          o.pluginVersions.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      } else if (arg == "--fault") {
        auto rule = ParseFaultRule(text);
        if (!rule) return std::unexpected(rule.error());
        o.faults.push_back(std::move(*rule));
      } else if (arg == "--categories") {
        o.categoriesPath = text;
      } else if (arg == "--pandex-objects") {
        o.pandexObjectsPath = text;
      } else if (arg == "--static-root") {
        o.staticRoot = text;
      } else if (arg == "--job-seconds") {
        // Zero is allowed here, whereas --job-polls starts at 1.
        if (!ParseNumber<int64_t>(text, o.jobSeconds, 0, 86400)) {
          return std::unexpected("--job-seconds wants 0..86400, got '" + text + "'");
        }
      } else if (arg == "--version-answer") {
        if (text != "full" && text != "no-kinds" && text != "no-versions") {
          return std::unexpected("--version-answer wants full, no-kinds or no-versions, got '" + text + "'");
        }
        o.versionAnswer = text;
      } else if (arg == "--latency") {
        // Zero, the lowest value, means no wait: InstallLatency then installs no handler.
        if (!ParseNumber<int64_t>(text, o.latencyMs, 0, 60000)) {
          return std::unexpected("--latency wants 0..60000 milliseconds, got '" + text + "'");
        }
      } else if (arg == "--request-timeout") {
        // Read into a local because the option is in seconds and the member in milliseconds: 10 is
        // stored as 10000.
        int64_t seconds = 0;
        if (!ParseNumber<int64_t>(text, seconds, 1, 3600)) {
          return std::unexpected("--request-timeout wants 1..3600 seconds, got '" + text + "'");
        }
        o.requestTimeoutMs = seconds * 1000;
      } else if (arg == "--job-polls") {
        if (!ParseNumber(text, o.jobPolls, 1, 1000)) return std::unexpected("--job-polls wants 1..1000, got '" + text + "'");
      } else if (arg == "--max-body") {
        // The upper limit is 2 to the power of 30, 1073741824 bytes.
        if (!ParseNumber<std::size_t>(text, o.maxBody, 1, std::size_t{1} << 30)) {
          return std::unexpected("--max-body wants a number of bytes, got '" + text + "'");
        }
      }
    }
    // Only the switches can leave an error in st; the value options have returned theirs directly.
    if (!st) return std::unexpected(st.error());
  }
  // The two sides differ exactly when one of the pair was given without the other.
  if (o.tlsCert.empty() != o.tlsKey.empty()) return std::unexpected("--tls-cert and --tls-key go together");
  // Testing the certificate alone is enough, as the check above has made sure that the key is
  // present or absent with it.
  if (o.tlsSelfSigned && !o.tlsCert.empty()) {
    return std::unexpected("--tls-self-signed and --tls-cert exclude each other");
  }
  // Uses the flag and not the list, so an explicitly empty --plugin-versions conflicts with a
  // repository too.
  if (o.pluginVersionsGiven && !o.pluginRepoPath.empty()) {
    return std::unexpected("--plugin-versions and --plugin-repo exclude each other");
  }
  // Connection lines are written to the request log, so asking for them without a log file is
  // refused at start.
  if (o.logConnections && o.logPath.empty()) return std::unexpected("--log-connections needs --log");
  if (!o.writeCert.empty() && !o.tlsSelfSigned) return std::unexpected("--write-cert needs --tls-self-signed");
  return o;
}

}  // namespace emu
