/*
 * Feeds broken, mistyped, deeply nested and very large JSON to the model readers and checks that
 * they return a clear error or a correct record. ReadError gives the message of a read that fails,
 * and FromJSONText gives either the record or the error. Where a read succeeds, several tests
 * write the record back with ToJSONText to show that its content survived.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"

namespace {

using namespace kt::models;
using models_test::ReadError;

TEST(BadInput, InvalidOrTruncatedJSONIsAClearError) {
  // Besides cut-off texts there are a second document after the first, an unknown escape, bytes
  // that are not UTF-8, and 1e400, which is beyond the range of a double (about 1.8e308).
  const char* bodies[] = {
      "", "   ", "nul", "{", R"({"id":)", R"({"id" "x"})", R"({"id":"x",})", R"([1,2)", R"({"id":"unterminated)",
      R"({"id":"x"} {"id":"y"})", R"({"id":"\x"})", "{\"id\":\"\xff\xfe\"}", R"({"n":1e400})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const std::string err = ReadError<Catalog>(body);
    EXPECT_EQ(err.rfind("invalid JSON: ", 0), 0u) << err;
    // The JSON library starts its messages with [json.exception and an error number, which must
    // not reach the user.
    EXPECT_EQ(err.find("[json.exception"), std::string::npos) << err;
  }
}

TEST(BadInput, EveryTruncationOfAValidBodyFailsCleanly) {
  // Reading and rewriting the sample gives a compact text that ends with its closing brace. Every
  // shorter piece is therefore incomplete; with white space at the end, a cut there would still be
  // valid and the loop would fail.
  const std::string body = ToJSONText(*FromJSONText<Offerings>(
      R"({"offset":1,"resources":[{"id":"o","kinds":[{"versions":[{"id":"v","created":"2020-01-01T00:00:00.5+01:00",
         "configuration":[{"default_value":{"a":[1,2,{"b":"\u00e9"}]}}]}]}],"metadata":{"x":null}}]})"));
  for (std::size_t n = 0; n < body.size(); ++n) {
    auto rec = FromJSONText<Offerings>(std::string_view(body).substr(0, n));
    EXPECT_FALSE(rec.has_value()) << n;
  }
  EXPECT_TRUE(FromJSONText<Offerings>(body).has_value());
}

TEST(BadInput, TrailingDataOnlyWhenAllowed) {
  EXPECT_FALSE((FromJSONText<Catalog>(R"({"id":"a"} trailing)")).has_value());
  // The second argument allows text after the first JSON value; the record is filled from that
  // value alone.
  auto c = FromJSONText<Catalog>(R"({"id":"a"} trailing)", true);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ID, "a");
}

TEST(BadInput, WrongTypesNameThePathAndTheTypes) {
  struct Case {
    std::string err;
    const char* want;
  };
  // A path starts with the record type, followed by JSON keys and zero-based indexes. Values are
  // not converted: 1.5 is not cut to 1 and "0" is not read as a number. The two large numbers are
  // 2^63 and 2^31, each one more than its type can hold.
  const Case cases[] = {
      {ReadError<Catalog>(R"({"id":5})"), "cannot read Catalog.id: expected string, found number 5"},
      {ReadError<Catalog>(R"({"tags":"a"})"), "cannot read Catalog.tags: expected array, found string"},
      {ReadError<Catalog>(R"({"tags":["a",{}]})"), "cannot read Catalog.tags[1]: expected string, found object"},
      {ReadError<Catalog>(R"({"disabled":"true"})"), "cannot read Catalog.disabled: expected boolean, found string"},
      {ReadError<Catalog>(R"({"Catalog_Filters":{"include_all":1}})"),
       "cannot read Catalog.Catalog_Filters.include_all: expected boolean, found number 1"},
      {ReadError<Catalog>(R"({"label_i_18_n":{"en":true}})"),
       "cannot read Catalog.label_i_18_n.en: expected string, found boolean"},
      {ReadError<Catalog>(R"([])"), "cannot read Catalog: expected object, found array"},
      {ReadError<Catalogs>(R"({"offset":1.5})"), "cannot read Catalogs.offset: expected integer, found number 1.5"},
      {ReadError<Catalogs>(R"({"limit":9223372036854775808})"),
       "cannot read Catalogs.limit: the number 9223372036854775808 does not fit int64"},
      {ReadError<PreinstallStatus>(R"({"exitCode":2147483648})"),
       "cannot read PreinstallStatus.exitCode: the number 2147483648 does not fit int32"},
      {ReadError<PreinstallStatus>(R"({"exitCode":"0"})"),
       "cannot read PreinstallStatus.exitCode: expected integer, found string"},
      {ReadError<Offerings>(R"({"resources":[{},{"kinds":[{"versions":[{"created":1}]}]}]})"),
       "cannot read Offerings.resources[1].kinds[0].versions[0].created: expected string, found number 1"},
      {ReadError<Offering>(R"({"updated":"yesterday"})"),
       "cannot read Offering.updated: \"yesterday\" is not an RFC 3339 time"},
      {ReadError<Offering>(R"({"metadata":[]})"), "cannot read Offering.metadata: expected object, found array"},
      {ReadError<PXobject>(R"({"children":[{"children":[{"id":[]}]}]})"),
       "cannot read PXobject.children[0].children[0].id: expected string, found array"},
      {ReadError<CategoryFilter>(R"({"filter":"x"})"), "cannot read CategoryFilter.filter: expected object, found string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.err, c.want);
}

// Wraps the leaf in depth arrays: Nested(2) gives [[1]].
std::string Nested(std::size_t depth, const std::string& leaf = "1") {
  return std::string(depth, '[') + leaf + std::string(depth, ']');
}

TEST(BadInput, NestingIsLimited) {
  // Far past the limit: refused without exhausting the stack.
  for (std::size_t depth : {kMaxJSONDepth + 1, std::size_t{100000}, std::size_t{2000000}}) {
    const std::string err = ReadError<Offering>(R"({"metadata":{"a":)" + Nested(depth) + "}}");
    EXPECT_NE(err.find("nested deeper than"), std::string::npos) << depth << ": " << err;
  }
  const std::string unclosed(3000000, '{');
  EXPECT_FALSE(ParseJSON(unclosed).has_value());

  // Just inside the limit: read and written back unchanged.
  const std::string deep = R"({"metadata":{"a":)" + Nested(kMaxJSONDepth - 2) + "}}";
  // The record and its metadata object take one level each, which is why two are subtracted: with
  // kMaxJSONDepth - 2 arrays the body is nested exactly kMaxJSONDepth deep.
  auto o = FromJSONText<Offering>(deep);
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_NE(ToJSONText(*o).find(Nested(kMaxJSONDepth - 2)), std::string::npos);

  // A deep tree of catalog objects decodes and writes back.
  std::string tree;
  // Each round opens an object and an array, so 200 rounds and the innermost object make 401
  // levels of JSON.
  for (int i = 0; i < 200; ++i) tree += R"({"children":[)";
  tree += "{}";
  for (int i = 0; i < 200; ++i) tree += "]}";
  auto obj = FromJSONText<PXobject>(tree);
  ASSERT_TRUE(obj) << obj.error().message;
  auto again = FromJSONText<PXobject>(ToJSONText(*obj));
  ASSERT_TRUE(again) << again.error().message;
  // Compares records and not texts, since the writer may add members that the short input leaves
  // out.
  EXPECT_EQ(*again, *obj);
}

TEST(BadInput, FiftyMegabyteBodies) {
  // A page of large offerings.
  std::string body = R"({"offset":0,"limit":5000,"total_count":5000,"resources":[)";
  // 5000 blurbs of 10500 bytes are 52,500,000 bytes, just above the 52,428,800 that the size check
  // below asks for. Lowering either number can make that check fail.
  const std::string blurb(10500, 'x');
  for (int i = 0; i < 5000; ++i) {
    if (i) body += ',';
    body += R"({"id":"o)" + std::to_string(i) + R"(","label":"<L>","long_description":")" + blurb +
            R"(","created":"2020-01-01T00:00:00Z","kinds":[{"target_kind":"kbx","versions":[{"id":"v"}]}]})";
  }
  body += "]}";
  ASSERT_GT(body.size(), 50u << 20);
  auto page = FromJSONText<Offerings>(body);
  ASSERT_TRUE(page) << page.error().message;
  // Must stop the test on a wrong count, because the lines below index entry 4999.
  ASSERT_EQ(page->Resources.size(), 5000u);
  EXPECT_EQ(page->Resources[4999].ID, "o4999");
  EXPECT_EQ(page->Resources[4999].LongDescription.size(), blurb.size());
  const std::string out = ToJSONText(*page);
  // The escaped label accounts for growth: < and > take six bytes each in place of one.
  EXPECT_GT(out.size(), body.size());
  EXPECT_NE(out.find(R"("label":"\u003cL\u003e")"), std::string::npos);

  // One 50 MB text, and the same body cut short.
  const std::string huge = R"({"id":")" + std::string(50u << 20, 'y') + R"("})";
  auto c = FromJSONText<Catalog>(huge);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ID.size(), 50u << 20);
  // Dropping two bytes removes the closing quote and brace, so the text ends inside the huge
  // string.
  EXPECT_FALSE(FromJSONText<Catalog>(std::string_view(huge).substr(0, huge.size() - 2)).has_value());
}

}  // namespace
