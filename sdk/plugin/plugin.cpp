/*
 * Answers the host's request for the plug-in's metadata or runs one command, and turns the outcome
 * into an exit status. StartWithArgs chooses by the arguments: a lone SendMetadata is answered
 * with JSON built by MetadataWriter, anything else gets a context and a translation function for
 * its locale before the plug-in's Run takes over. The debug form is produced by separate functions
 * that share nothing with the JSON writer, so a new metadata member has to be added in both
 * places.
 */
#include "sdk/plugin/plugin.h"

#include <fmt/format.h>

#include <iostream>

#include "sdk/common/json_text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/escape.h"

namespace sdk::plugin {

std::string VersionType::String() const { return fmt::format("{}.{}.{}", Major, Minor, Build); }

namespace {

// The hand-shake record is written straight as text, in member order: the
// host asks for it at every start of the plug-in.
class MetadataWriter {
 public:
  // Moves the text out, so the writer is finished after this call.
  std::string Take() { return std::move(out_); }

  void Begin() { out_ += '{'; }
  void End() { out_ += '}'; }

  // The first member after Begin passes true for first, otherwise the object would open with a
  // comma. The key is written without escaping, so it must be a plain name without quotes or
  // backslashes.
  void Key(std::string_view key, bool first = false) {
    if (!first) out_ += ',';
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  void Text(std::string_view text) { json::AppendQuoted(out_, text); }
  void Bool(bool b) { out_ += b ? "true" : "false"; }

  void Version(const VersionType& v) {
    out_ += "{\"Major\":" + std::to_string(v.Major) + ",\"Minor\":" + std::to_string(v.Minor) +
            ",\"Build\":" + std::to_string(v.Build) + "}";
  }

  // An absent list becomes null and a present but empty one []. The callback writes one element
  // and leaves the commas to this loop.
  template <class T, class F>
  void List(const std::optional<std::vector<T>>& list, F&& write) {
    if (!list) {
      out_ += "null";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out_ += ',';
      write((*list)[i]);
    }
    out_ += ']';
  }

  void Strings(const std::optional<std::vector<std::string>>& list) {
    List(list, [this](const std::string& s) { Text(s); });
  }

  // The order of the Key calls is the order of the members in the output, and each Key must be
  // followed by exactly one value.
  void Write(const Namespace& n) {
    Begin();
    Key("ParentName", true), Text(n.ParentName);
    Key("Name"), Text(n.Name);
    Key("Aliases"), Strings(n.Aliases);
    Key("Description"), Text(n.Description);
    Key("Stage"), Text(n.Stage);
    End();
  }

  void Write(const Flag& f) {
    Begin();
    Key("Name", true), Text(f.Name);
    Key("Description"), Text(f.Description);
    Key("HasValue"), Bool(f.HasValue);
    Key("Hidden"), Bool(f.Hidden);
    End();
  }

  void Write(const Command& c) {
    Begin();
    Key("Namespace", true), Text(c.Namespace);
    Key("Name"), Text(c.Name);
    Key("Alias"), Text(c.Alias);
    Key("Aliases"), Strings(c.Aliases);
    Key("Description"), Text(c.Description);
    Key("Usage"), Text(c.Usage);
    // The nested flags are appended to the same buffer, between the brackets that List writes.
    Key("Flags"), List(c.Flags, [this](const Flag& f) { Write(f); });
    Key("Hidden"), Bool(c.Hidden);
    Key("Stage"), Text(c.Stage);
    End();
  }

 private:
  std::string out_;
};

// The debug form: members in order as Name:value, blanks between, braces around.
std::string Debug(const VersionType& v) {
  // Doubled braces are fmt's escape for a single one, so version 0.3.0 prints as {Major:0 Minor:3
  // Build:0}.
  return fmt::format("{{Major:{} Minor:{} Build:{}}}", v.Major, v.Minor, v.Build);
}

// Unlike the JSON, this form shows an absent list and an empty one alike, as []. Elements are
// joined by blanks without quotes, so two aliases "a" and "b" print as [a b].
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
  MetadataWriter w;
  w.Begin();
  w.Key("Name", true), w.Text(m.Name);
  w.Key("Aliases"), w.Strings(m.Aliases);
  w.Key("Version"), w.Version(m.Version);
  w.Key("MinCliVersion"), w.Version(m.MinCliVersion);
  // Write is overloaded, so its bare name cannot be passed to a template; the lambda's parameter
  // type picks the overload.
  w.Key("Namespaces"), w.List(m.Namespaces, [&w](const Namespace& n) { w.Write(n); });
  w.Key("Commands"), w.List(m.Commands, [&w](const Command& c) { w.Write(c); });
  w.Key("SDKVersion"), w.Version(m.SDKVersion);
  w.Key("DelegateBashCompletion"), w.Bool(m.DelegateBashCompletion);
  w.End();
  return w.Take();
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
    // The request counts only as the sole argument; with anything beside it the arguments go to
    // Run as a command line.
    if (args.size() == 1 && args[0] == "SendMetadata") {
      PluginMetadata meta = plugin.GetMetadata();
      // Replaces whatever the plug-in put there, so the host sees the version of the SDK in use.
      meta.SDKVersion = kSDKVersion;
      // The record is complete before the first byte goes out, so a FatalError thrown while it is
      // gathered leaves standard output empty.
      const std::string text = EncodeMetadata(meta);
      std::cout << text << std::flush;
      // The flush above forces buffered text out, so a failed write shows in the stream state here
      // and not after the status has been chosen.
      if (!std::cout) {
        std::cerr << "cannot write the plug-in metadata to standard output\n";
        return 1;
      }
      return 0;
    }
    // Must come before TakeContext: the default MetadataName calls GetMetadata, during which a
    // plug-in may create the context that TakeContext then hands over. In the other order that
    // context would be missed and a second one made.
    const std::string name = plugin.MetadataName();
    auto context = plugin.TakeContext();
    if (!context) context = InitPluginContext(name);
    const std::string locale = context->Locale();
    // Installed before Run so that texts fetched through T during the command use this locale. An
    // empty locale is skipped by Tfunc and leaves English.
    i18n::Install(i18n::Tfunc({locale}));
    return plugin.Run(*context, args);
  } catch (const FatalError& e) {
    // A fatal condition before the run has started (the run guards itself).
    std::cerr << terminal::EscapeControls(e.what()) << "\n";
    return 1;
  }
}

}  // namespace sdk::plugin
