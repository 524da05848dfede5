// The hand-shake record's text writer: strings escaped exactly as the JSON
// document writer escapes them, and the record's exact shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/common/json_text.h"
#include "sdk/plugin/plugin.h"

namespace {

// The expected text is not written out. Dump is the reference, so the two writers must agree byte
// for byte, also on malformed UTF-8, and a change to the escaping in one of them has to be made in
// the other.
TEST(MetadataEncoding, QuotedTextMatchesTheDocumentWriter) {
  // Two entries depend on how they are spelled. The NUL is added as a char because a literal
  // converted to std::string would end there, and "\xA9" is split from "end" because a hex escape
  // would otherwise take the "e" as a further digit.
  const std::vector<std::string> texts = {
      "",
      "plain words",
      "quote \" backslash \\ slash /",
      std::string("controls \b\f\n\r\t \x01\x1f\x7f and a NUL ") + '\0' + " inside",
      "<OfferingName-Date> & more",
      "line\xE2\x80\xA8para\xE2\x80\xA9" "end",
      "\xE2\x80\xA8",
      "non-ASCII: \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
      "\xE2\x80",                       // truncated separator
      "bad \xFF byte",                  // never valid
      "overlong \xC0\x80 and \xE0\x80\x80",
      "surrogate \xED\xA0\x80",
      "beyond \xF4\x90\x80\x80",
      "cut at the end \xE4\xB8",
      "\x80 lone continuation",
      "mixed <\xC3\xA9\xFF&>",
  };
  for (const auto& text : texts) {
    // AppendQuoted adds to the string it is given, so each round starts with an empty one.
    std::string ours;
    sdk::json::AppendQuoted(ours, text);
    EXPECT_EQ(ours, sdk::json::Dump(nlohmann::ordered_json(text))) << testing::PrintToString(text);
  }
}

TEST(MetadataEncoding, RecordInMemberOrderWithNullsAndEmptyLists) {
  // Aliases is left unassigned on purpose: an absent list has to be written as null, while an
  // assigned but empty one is written as [].
  sdk::plugin::PluginMetadata m;
  m.Name = "p<1>";
  m.Version = {1, 2, 3};
  m.MinCliVersion = {0, 5, 2};
  m.Namespaces = std::vector<sdk::plugin::Namespace>{{"catalog", "catalog sub", std::nullopt, "Sub & more", "Beta"}};
  // The values are positional, in the order Namespace, Name, Alias, Aliases, Description, Usage,
  // Flags, Hidden, Stage. Several neighbours are strings, so swapping two such members in the
  // struct would still compile and would show up only in the text below.
  sdk::plugin::Command noFlags{"catalog", "a", "", std::vector<std::string>{}, "d", "u", std::nullopt, true, ""};
  sdk::plugin::Command withFlags{"catalog sub", "b", "bb", std::vector<std::string>{"x", "y"}, "\"q\"", "b [--f]",
                                 std::vector<sdk::plugin::Flag>{{"f, g", "usage", true, false}, {"s", "", false, true}},
                                 false, "Experimental"};
  m.Commands = std::vector<sdk::plugin::Command>{noFlags, withFlags};
  m.SDKVersion = {0, 3, 0};
  m.DelegateBashCompletion = true;
  EXPECT_EQ(sdk::plugin::EncodeMetadata(m),
            R"({"Name":"p\u003c1\u003e","Aliases":null,"Version":{"Major":1,"Minor":2,"Build":3},)"
            R"("MinCliVersion":{"Major":0,"Minor":5,"Build":2},)"
            R"("Namespaces":[{"ParentName":"catalog","Name":"catalog sub","Aliases":null,"Description":"Sub \u0026 more","Stage":"Beta"}],)"
            R"("Commands":[{"Namespace":"catalog","Name":"a","Alias":"","Aliases":[],"Description":"d","Usage":"u",)"
            R"("Flags":null,"Hidden":true,"Stage":""},)"
            R"({"Namespace":"catalog sub","Name":"b","Alias":"bb","Aliases":["x","y"],"Description":"\"q\"","Usage":"b [--f]",)"
            R"("Flags":[{"Name":"f, g","Description":"usage","HasValue":true,"Hidden":false},)"
            R"({"Name":"s","Description":"","HasValue":false,"Hidden":true}],"Hidden":false,"Stage":"Experimental"}],)"
            R"("SDKVersion":{"Major":0,"Minor":3,"Build":0},"DelegateBashCompletion":true})");

  // A default record gives empty strings, zero versions and null lists. Only Commands is assigned,
  // which puts null and [] side by side in one result.
  sdk::plugin::PluginMetadata empty;
  empty.Commands = std::vector<sdk::plugin::Command>{};
  EXPECT_EQ(sdk::plugin::EncodeMetadata(empty),
            R"({"Name":"","Aliases":null,"Version":{"Major":0,"Minor":0,"Build":0},)"
            R"("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":null,"Commands":[],)"
            R"("SDKVersion":{"Major":0,"Minor":0,"Build":0},"DelegateBashCompletion":false})");
}

}  // namespace
