#include "sdk/plugin/plugin.h"

#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "sdk/common/json_text.h"
#include "sdk/i18n/i18n.h"

namespace sdk::plugin {

using ojson = nlohmann::ordered_json;

std::string VersionType::String() const { return fmt::format("{}.{}.{}", Major, Minor, Build); }

namespace {

ojson ToJSON(const VersionType& v) { return ojson{{"Major", v.Major}, {"Minor", v.Minor}, {"Build", v.Build}}; }

template <class T, class F>
ojson ListToJSON(const std::optional<std::vector<T>>& list, F&& convert) {
  if (!list) return nullptr;
  ojson arr = ojson::array();
  for (const auto& e : *list) arr.push_back(convert(e));
  return arr;
}

ojson Strings(const std::optional<std::vector<std::string>>& list) {
  return ListToJSON(list, [](const std::string& s) { return ojson(s); });
}

ojson ToJSON(const Namespace& n) {
  ojson o = ojson::object();
  o["ParentName"] = n.ParentName;
  o["Name"] = n.Name;
  o["Aliases"] = Strings(n.Aliases);
  o["Description"] = n.Description;
  o["Stage"] = n.Stage;
  return o;
}

ojson ToJSON(const Flag& f) {
  ojson o = ojson::object();
  o["Name"] = f.Name;
  o["Description"] = f.Description;
  o["HasValue"] = f.HasValue;
  o["Hidden"] = f.Hidden;
  return o;
}

ojson ToJSON(const Command& c) {
  ojson o = ojson::object();
  o["Namespace"] = c.Namespace;
  o["Name"] = c.Name;
  o["Alias"] = c.Alias;
  o["Aliases"] = Strings(c.Aliases);
  o["Description"] = c.Description;
  o["Usage"] = c.Usage;
  o["Flags"] = ListToJSON(c.Flags, [](const Flag& f) { return ToJSON(f); });
  o["Hidden"] = c.Hidden;
  o["Stage"] = c.Stage;
  return o;
}

// The debug form: members in order as Name:value, blanks between, braces around.
std::string Debug(const VersionType& v) {
  return fmt::format("{{Major:{} Minor:{} Build:{}}}", v.Major, v.Minor, v.Build);
}

template <class T, class F>
std::string DebugList(const std::optional<std::vector<T>>& list, F&& convert) {
  std::string out = "[";
  if (list) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out += " ";
      out += convert((*list)[i]);
    }
  }
  return out + "]";
}

std::string DebugStrings(const std::optional<std::vector<std::string>>& list) {
  return DebugList(list, [](const std::string& s) { return s; });
}

const char* Bool(bool b) { return b ? "true" : "false"; }

std::string Debug(const Namespace& n) {
  return fmt::format("{{ParentName:{} Name:{} Aliases:{} Description:{} Stage:{}}}", n.ParentName, n.Name,
                     DebugStrings(n.Aliases), n.Description, n.Stage);
}

std::string Debug(const Flag& f) {
  return fmt::format("{{Name:{} Description:{} HasValue:{} Hidden:{}}}", f.Name, f.Description, Bool(f.HasValue),
                     Bool(f.Hidden));
}

std::string Debug(const Command& c) {
  return fmt::format("{{Namespace:{} Name:{} Alias:{} Aliases:{} Description:{} Usage:{} Flags:{} Hidden:{} Stage:{}}}",
                     c.Namespace, c.Name, c.Alias, DebugStrings(c.Aliases), c.Description, c.Usage,
                     DebugList(c.Flags, [](const Flag& f) { return Debug(f); }), Bool(c.Hidden), c.Stage);
}

}  // namespace

std::string EncodeMetadata(const PluginMetadata& m) {
  ojson o = ojson::object();
  o["Name"] = m.Name;
  o["Aliases"] = Strings(m.Aliases);
  o["Version"] = ToJSON(m.Version);
  o["MinCliVersion"] = ToJSON(m.MinCliVersion);
  o["Namespaces"] = ListToJSON(m.Namespaces, [](const Namespace& n) { return ToJSON(n); });
  o["Commands"] = ListToJSON(m.Commands, [](const Command& c) { return ToJSON(c); });
  o["SDKVersion"] = ToJSON(m.SDKVersion);
  o["DelegateBashCompletion"] = m.DelegateBashCompletion;
  return json::Dump(o);
}

std::string DebugMetadata(const PluginMetadata& m) {
  return fmt::format(
      "{{Name:{} Aliases:{} Version:{} MinCliVersion:{} Namespaces:{} Commands:{} SDKVersion:{} "
      "DelegateBashCompletion:{}}}",
      m.Name, DebugStrings(m.Aliases), Debug(m.Version), Debug(m.MinCliVersion),
      DebugList(m.Namespaces, [](const Namespace& n) { return Debug(n); }),
      DebugList(m.Commands, [](const Command& c) { return Debug(c); }), Debug(m.SDKVersion),
      Bool(m.DelegateBashCompletion));
}

int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  try {
    PluginMetadata meta = plugin.GetMetadata();
    if (args.size() == 1 && args[0] == "SendMetadata") {
      meta.SDKVersion = kSDKVersion;
      const std::string text = EncodeMetadata(meta);
      std::cout << text << std::flush;
      if (!std::cout) {
        std::cerr << "cannot write the plug-in metadata to standard output\n";
        return 1;
      }
      return 0;
    }
    auto context = InitPluginContext(meta.Name);
    const std::string locale = context->Locale();
    i18n::Install(i18n::Tfunc({locale}));
    return plugin.Run(*context, args);
  } catch (const FatalError& e) {
    // A fatal condition before the run has started (the run guards itself).
    std::cerr << e.what() << "\n";
    return 1;
  }
}

}  // namespace sdk::plugin
