// Reading records while the text is parsed, and writing them straight to text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "helpers.h"

namespace {

using namespace kt::models;
using models_test::ReadError;

TEST(Streaming, SkippedMembersAndListPositionsKeepErrorPathsRight) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      // Unknown members hold values that would be wrong for a field of the
      // same name; they are skipped whole, and the list keeps counting.
      {R"({"resources":[{"extra":{"id":5,"kinds":[{"created":1}]},"id":"a"},{"kinds":[{},{"versions":[{},{},{"state":{"current":[]}}]}]}]})",
       "cannot read Offerings.resources[1].kinds[1].versions[2].state.current: expected string, found array"},
      // Scalars, nulls and empty containers before the bad element all count.
      {R"({"resources":[null,{},{"tags":[]},{"metadata":{"a":[{"b":{}}]},"features":[{"title_i_18_n":{"en":"x","de":7}}]}]})",
       "cannot read Offerings.resources[3].features[0].title_i_18_n.de: expected string, found number 7"},
      // The key as the body spells it.
      {R"({"Resources":[{"KINDS":[{"Versions":[{"Configuration":[{"Required":"yes"}]}]}]}]})",
       "cannot read Offerings.Resources[0].KINDS[0].Versions[0].Configuration[0].Required: expected boolean, found "
       "string"},
      // A container where a scalar belongs, inside a list.
      {R"({"resources":[{"kinds":[{"versions":[{"created":{}}]}]}]})",
       "cannot read Offerings.resources[0].kinds[0].versions[0].created: expected string, found object"},
      {R"({"resources":[{"rating":{"one_start_count":-1.0}}]})",
       "cannot read Offerings.resources[0].rating.one_start_count: expected integer, found number -1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ReadError<Offerings>(c.body), c.want);
  }
}

TEST(Streaming, ASyntaxErrorAnywhereWinsOverADecodingFailure) {
  // The decoding failure comes first in the text; the body is still not JSON.
  for (const char* body : {R"({"id":5,"label":})", R"({"tags":[1],"x":[)", R"({"id":5} {"id":6})"}) {
    SCOPED_TRACE(body);
    const std::string err = ReadError<Catalog>(body);
    EXPECT_EQ(err.rfind("invalid JSON: ", 0), 0u) << err;
  }
  // So does nesting past the limit after the failure.
  const std::string deep = R"({"id":5,"x":)" + std::string(kMaxJSONDepth + 1, '[') + std::string(kMaxJSONDepth + 1, ']') + "}";
  EXPECT_NE(ReadError<Catalog>(deep).find("nested deeper than"), std::string::npos);
  // Trailing text is ignored when allowed, after a failure too.
  auto c = FromJSONText<Catalog>(R"({"id":5} trailing)", true);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, "cannot read Catalog.id: expected string, found number 5");
}

TEST(Streaming, ListsKeepWhatWasReadWhenDecodingStops) {
  const std::string head =
      R"({"resources":[{"id":"o1","kinds":[{"versions":[{"id":"v1"}]}]},)"
      R"({"id":"o2","kinds":[{"versions":[{"id":"v2"},{"id":"v3")";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"a value of the wrong type", head + R"(,"created":5}]}]}]})"},
      {"text that ends early", head},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Offerings page;
    ASSERT_FALSE(DecodeJSONText(c.body, page, false));
    const auto& offerings = page.Resources;
    ASSERT_EQ(offerings.size(), 2u);
    EXPECT_EQ(offerings[0].ID, "o1");
    ASSERT_EQ(offerings[0].Kinds.size(), 1u);
    ASSERT_EQ(offerings[0].Kinds[0].Versions.size(), 1u);
    EXPECT_EQ(offerings[1].ID, "o2");
    ASSERT_EQ(offerings[1].Kinds.size(), 1u);
    const auto& versions = offerings[1].Kinds[0].Versions;
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].ID, "v2");
    EXPECT_EQ(versions[1].ID, "v3");
  }
  // The next text of the thread starts from empty lists at every level.
  const char* good = R"({"resources":[{"id":"a","kinds":[{"versions":[{"id":"x"},{"id":"y"}]},{"versions":[]}]},{"id":"b"}]})";
  Offerings page;
  ASSERT_TRUE(DecodeJSONText(good, page, false));
  ASSERT_EQ(page.Resources.size(), 2u);
  ASSERT_EQ(page.Resources[0].Kinds.size(), 2u);
  EXPECT_EQ(page.Resources[0].Kinds[0].Versions.size(), 2u);
  EXPECT_EQ(page.Resources[0].Kinds[0].Versions[1].ID, "y");
  EXPECT_TRUE(page.Resources[0].Kinds[1].Versions.empty());
  EXPECT_TRUE(page.Resources[1].Kinds.empty());
}

TEST(Streaming, ParsedDocumentsDecodeAsTheirTextDoes) {
  const char* bodies[] = {
      R"({"offset":3,"resources":[{"id":"a","ID":"b","Label":"L","kinds":[{"versions":[{"created":"2020-01-01T00:00:00+01:00"}]}],"metadata":{"z":[1,{"b":2,"a":1}],"a":null}}]})",
      R"({"resources":null})",
      R"({"resources":[]})",
      R"({"resources":[{"kinds":[{"versions":[{"created":"soon"}]}]}]})",
      R"({"resources":[{"rating":{"two_start_count":9223372036854775808}}]})",
      R"([1])",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto direct = FromJSONText<Offerings>(body);
    auto doc = ParseJSON(body);
    ASSERT_TRUE(doc) << doc.error().message;
    Offerings viaDoc;
    auto st = Decode(*doc, viaDoc);
    ASSERT_EQ(direct.has_value(), st.has_value());
    if (direct) {
      EXPECT_EQ(viaDoc, *direct);
      EXPECT_EQ(ToJSONText(viaDoc), ToJSONText(*direct));
    } else {
      EXPECT_EQ(st.error().message, direct.error().message);
    }
  }
}

TEST(Streaming, RepeatedKeysInGenericObjectsKeepTheFirstPlaceAndTheLastValue) {
  // Small and large objects take different paths.
  for (int extra : {2, 60}) {
    SCOPED_TRACE(extra);
    std::string body = R"({"b":1,"a":2)";
    std::string want = R"({"b":"last","a":2)";
    for (int i = 0; i < extra; ++i) {
      body += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
      want += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    body += R"(,"b":"middle","a":2,"b":"last"})";
    want += "}";
    auto doc = ParseJSON(body);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(Dump(*doc), want);
  }
}

TEST(Streaming, LargeGenericObjectsAreReadInLinearTime) {
  // 300,000 distinct keys: a duplicate search per key would take minutes.
  std::string body = R"({"metadata":{"big":{)";
  for (int i = 0; i < 300000; ++i) {
    if (i) body += ',';
    body += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
  }
  body += "}}}";
  const auto start = std::chrono::steady_clock::now();
  auto o = FromJSONText<Offering>(body);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(o) << o.error().message;
  const JSON& big = o->Metadata.at("big");
  EXPECT_EQ(big.size(), 300000u);
  EXPECT_EQ(big.back(), 299999);
  EXPECT_EQ(big.at("key123456"), 123456);
  EXPECT_LT(took, std::chrono::seconds(30));
}

// A page of `n` empty objects: about 3n bytes, each a whole offering once
// decoded (close to a kilobyte).
std::string PageOfEmptyOfferings(std::size_t n) {
  std::string offerings = R"({"resources":[{})";
  offerings.reserve(3 * n + 32);
  for (std::size_t i = 1; i < n; ++i) offerings += ",{}";
  offerings += "]}";
  return offerings;
}

TEST(Streaming, BodiesThatWouldOutgrowTheirSizeInMemoryAreRefused) {
  // About 50 MB of empty objects, each a whole offering once decoded (close
  // to a kilobyte), or an empty generic array: refused instead of taking
  // many gigabytes.
  const std::size_t n = 16u << 20;
  const std::string offerings = PageOfEmptyOfferings(n);
  std::string arrays = R"({"metadata":{"a":[[])";
  arrays.reserve(3 * n + 32);
  for (std::size_t i = 1; i < n; ++i) arrays += ",[]";
  arrays += "]}}";

  EXPECT_EQ(ReadError<Offerings>(offerings), "the JSON text is too large to hold in memory");
  EXPECT_EQ(ReadError<Offering>(arrays), "the JSON text is too large to hold in memory");
  auto doc = ParseJSON(arrays);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message, "the JSON text is too large to hold in memory");

  // A page of plain offerings of ordinary size still reads.
  std::string page = R"({"resources":[)";
  for (int i = 0; i < 20000; ++i) {
    if (i) page += ',';
    page += R"({"id":"o)" + std::to_string(i) + R"(","tags":["a","b"]})";
  }
  page += "]}";
  auto read = FromJSONText<Offerings>(page);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->Resources.size(), 20000u);
}

TEST(Writing, TextsAreEscapedAsTheLibrarySerializerDoes) {
  // Valid and invalid UTF-8 of every length, control characters and the
  // characters escaped for HTML, compared with Dump of the same text.
  const std::string texts[] = {
      "plain",
      std::string("nul\0x", 5),
      "\x01\x08\x09\x0a\x0b\x0c\x0d\x1f\x7f \"quoted\" back\\slash",
      "<a href=\"x\">&amp;</a>",
      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",  // é € 😀
      "\xef\xbf\xbd\xf4\x8f\xbf\xbf",          // U+FFFD, U+10FFFF
      "bad\xff",
      "\x80lead",
      "\xc3",                  // cut short
      "\xe2\x82",              // cut short
      "\xc0\x80",              // overlong
      "\xe0\x80\xaf",          // overlong
      "\xed\xa0\x80",          // surrogate
      "\xf4\x90\x80\x80",      // past U+10FFFF
      "\xf8\x88\x80\x80\x80",  // five bytes
      "ok\xe2\x28\xa1<&>",     // bad continuation, then escapes
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(Dump(JSON(text)));
    Catalog c;
    c.ID = text;
    c.LabelI18n = I18n{{text, text}};
    const std::string quoted = Dump(JSON(text));
    const std::string want = R"({"id":)" + quoted + R"(,"label_i_18_n":{)" + quoted + ":" + quoted +
                             R"(},"created":"0001-01-01T00:00:00Z","updated":"0001-01-01T00:00:00Z",)"
                             R"("catalog_filters":{"include_all":false,"id_filters":{}}})";
    EXPECT_EQ(ToJSONText(c), want);
  }
}

TEST(Writing, IndentedLayoutMatchesDump) {
  auto v = FromJSONText<Version>(R"({
    "id":"v","tags":["a"],"created":"2020-01-01T00:00:00.25-03:30",
    "metadata":{"z":{"empty":{},"list":[],"nested":[[1,2.5,-3],{"b":true,"a":null}]},"big":18446744073709551615,
                "f":1e300,"small":-0.000125,"text":"<x>"},
    "configuration":[{"default_value":{},"options":[[],{}]}],
    "validation":{"target":{}},"install":{},"entitlement":{"part_numbers":["p"]},
    "state":{"current_entered":"2021-02-03T04:05:06Z"},"long_description_i18n":{}})");
  ASSERT_TRUE(v) << v.error().message;
  const JSON doc = ToJSON(*v);
  for (int indent : {-1, 0, 1, 2, 4}) {
    SCOPED_TRACE(indent);
    EXPECT_EQ(ToJSONText(*v, indent), Dump(doc, indent));
  }
  // Generic objects come out sorted; the record's own members in table order.
  EXPECT_EQ(Dump(doc["metadata"]),
            R"({"big":18446744073709551615,"f":1e+300,"small":-0.000125,"text":"\u003cx\u003e",)"
            R"("z":{"empty":{},"list":[],"nested":[[1,2.5,-3],{"a":null,"b":true}]}})");
  EXPECT_EQ(doc.begin().key(), "id");
}

TEST(Writing, TimesOutsideFourDigitYearsAndOddOffsets) {
  struct Case {
    Time t;
    const char* want;
  };
  const Case cases[] = {
      {Time::FromUnix(253402300800), "10000-01-01T00:00:00Z"},
      {Time::FromUnix(0, 10, -(23 * 3600 + 59 * 60)), "1969-12-31T00:01:00.00000001-23:59"},
      {Time::FromUnix(0, 0, 150 * 3600), "1970-01-07T06:00:00+150:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.Format(), c.want);
    Catalog cat;
    cat.Created = c.t;
    EXPECT_NE(ToJSONText(cat).find(std::string(R"("created":")") + c.want + "\""), std::string::npos);
  }
}

}  // namespace

namespace {

// Hands out a text in pieces of a fixed size.
class Pieces : public kt::models::TextSource {
 public:
  Pieces(std::string text, std::size_t size) : text_(std::move(text)), size_(size) {}
  std::string_view Next() override {
    if (at_ >= text_.size()) return {};
    const std::string_view piece = std::string_view(text_).substr(at_, size_);
    at_ += piece.size();
    ++taken_;
    return piece;
  }
  std::size_t taken() const { return taken_; }

 private:
  std::string text_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::size_t taken_ = 0;
};

TEST(StreamingSource, PiecesOfAnySizeGiveWhatTheWholeTextGives) {
  const std::string page =
      R"({"offset":0,"limit":2,"total_count":2,"resources":[{"id":"o1","label":"Caf\u00e9 \"one\"","tags":["a","b"],)"
      R"("kinds":[{"install_kind":"helm","versions":[{"version":"1.0.0","version_locator":"c.v1"}]}],)"
      R"("metadata":{"n":[1,2.5,null,true],"s":"\ud83d\ude00"}},{"id":"o2","label":"two"}]})";
  Offerings whole;
  ASSERT_TRUE(DecodeJSONText(page, whole, true));
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}, page.size()}) {
    SCOPED_TRACE(size);
    Pieces source(page, size);
    Offerings streamed;
    ASSERT_TRUE(DecodeJSONStream(source, streamed));
    EXPECT_EQ(streamed, whole);
  }
}

TEST(StreamingSource, ErrorsAndTheEndOfTheFirstValue) {
  struct Case {
    std::string text;
    std::string want;  // "" = decodes
  };
  const Case cases[] = {
      {R"({"resources":[{"id":"o1"}]} and more)", ""},
      {R"({"resources":[{"id":"o1"},)", "invalid JSON: "},
      {"", "invalid JSON: "},
      {R"({"resources":[{"id":5}]})", "cannot read Offerings.resources[0].id: expected string, found number 5"},
      {std::string(kMaxJSONDepth + 1, '[') + std::string(kMaxJSONDepth + 1, ']'), "invalid JSON: nested deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    Pieces source(c.text, 5);
    Offerings out;
    auto st = DecodeJSONStream(source, out);
    if (c.want.empty()) {
      EXPECT_TRUE(st) << st.error().message;
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message.rfind(c.want, 0), 0u) << st.error().message;
    }
  }
  // Nothing after the first value is asked for.
  Pieces source(R"({"id":"c"})" + std::string(100, ' ') + "x", 10);
  Catalog c;
  ASSERT_TRUE(DecodeJSONStream(source, c));
  EXPECT_LT(source.taken(), 3u);
}

TEST(StreamingSource, TheBudgetGrowsWithTheTextThatArrived) {
  // Empty objects that each become a whole offering: refused as from one text.
  Pieces source(PageOfEmptyOfferings(16u << 20), 64 * 1024);
  Offerings out;
  auto st = DecodeJSONStream(source, out);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "the JSON text is too large to hold in memory");
}

}  // namespace

namespace {

// What DecodeOfferingsStream hands over, as text: the ID of each offering in
// turn and "|" where the page's list begins.
struct Handed {
  std::string seen;
  std::string ids;  // the IDs since the last "|"
};

Handed HandEach(const std::string& text, std::size_t size, sdk::Status& status, Offerings& page) {
  Handed h;
  Pieces source(text, size);
  status = DecodeOfferingsStream(source, page, [&h](Offering* o) {
    if (o == nullptr) {
      h.seen += "|";
      h.ids.clear();
      return;
    }
    h.seen += o->ID + ";";
    h.ids += o->ID + ";";
    *o = Offering{};  // taken: the page keeps an empty offering
  });
  return h;
}

std::string IDs(const Offerings& page) {
  std::string out;
  for (const auto& o : page.Resources) out += o.ID + ";";
  return out;
}

}  // namespace

TEST(StreamingSource, EachOfferingIsHandedOverAsSoonAsItIsRead) {
  struct Case {
    std::string text;
    std::string seen;  // what `each` is handed, for every size of piece
  };
  const Case cases[] = {
      {R"({"total_count":3,"resources":[{"id":"a","kinds":[{"versions":[{"id":"v"}]}]},{"id":"b"},{"id":"c"}]})",
       "|a;b;c;"},
      {R"({"resources":[]})", "|"},
      {R"({"resources":null})", ""},
      {R"({"offset":0})", ""},
      // Null elements and an element read from null are offerings too.
      {R"({"resources":[null,{"id":"x"}]})", "|;x;"},
      // A repeated member begins the list again; the last one is the page's.
      {R"({"resources":[{"id":"a"}],"resources":[{"id":"b"},{"id":"c"}]})", "|a;|b;c;"},
      // A member that differs only in case does not replace an exact one.
      {R"({"resources":[{"id":"a"}],"Resources":[{"id":"b"}]})", "|a;"},
      // One repeated as null leaves the page without offerings; what was
      // handed over is not the page (the API hands the page's list again).
      {R"({"resources":[{"id":"a"}],"resources":null})", "|a;"},
  };
  for (const auto& c : cases) {
    Offerings whole;
    ASSERT_TRUE(DecodeJSONText(c.text, whole, true)) << c.text;
    for (std::size_t size : {std::size_t{1}, std::size_t{5}, c.text.size()}) {
      SCOPED_TRACE(c.text + " in pieces of " + std::to_string(size));
      sdk::Status status;
      Offerings page;
      const Handed h = HandEach(c.text, size, status, page);
      ASSERT_TRUE(status) << status.error().message;
      EXPECT_EQ(h.seen, c.seen);
      // The page keeps its envelope and one (emptied) offering per offering
      // handed over; when the list handed over is the page's, it is exactly
      // the page read whole.
      EXPECT_EQ(page.TotalCount, whole.TotalCount);
      EXPECT_EQ(page.Resources.IsNull(), whole.Resources.IsNull());
      if (page.Resources.size() == whole.Resources.size() && !whole.Resources.empty()) {
        EXPECT_EQ(h.ids, IDs(whole));
        EXPECT_EQ(IDs(page), std::string(page.Resources.size(), ';'));
      }
    }
  }
}

TEST(StreamingSource, AFailedPageStillFailsWhenItsOfferingsAreHandedOver) {
  // The error is the one of decoding the page whole; the offerings before
  // the bad one have been handed over (the caller drops them with the page).
  const std::string text = R"({"resources":[{"id":"a"},{"id":"b","kinds":[{"versions":5}]},{"id":"c"}]})";
  const auto whole = FromJSONText<Offerings>(text);
  ASSERT_FALSE(whole);
  for (std::size_t size : {std::size_t{1}, text.size()}) {
    sdk::Status status;
    Offerings page;
    const Handed h = HandEach(text, size, status, page);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, whole.error().message);
    EXPECT_EQ(h.seen.rfind("|a;", 0), 0u) << h.seen;
    EXPECT_EQ(h.seen.find("c;"), std::string::npos) << h.seen;
  }
}
