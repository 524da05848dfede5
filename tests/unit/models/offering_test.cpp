/*
 * Pins how the offering records and the records nested in them turn into JSON text and back: which
 * members are written when empty, which key fills which field, and how generic values keep their
 * content. One large literal, kFullOffering, drives both the first round trip and the stream
 * comparison at the end, while the tests between them use short bodies that isolate one rule.
 * FromJSONText yields a record or an error, so its result is checked before it is used. The last
 * test holds EncodeJSONTo to the same bytes as ToJSON followed by Dump. The tests share only
 * constants and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "helpers.h"
#include "sdk/common/json_text.h"

namespace {

using namespace kt::models;
using models_test::Canon;
using models_test::kZero;
using models_test::RoundTrip;

// An offering with every field set, in written order, with one kind that holds
// a fully populated version and a plan with a deployment.
const char* kFullOffering = R"({
  "id": "o1", "_id": "doc1", "_rev": "3-abc", "url": "https://x/o1", "crn": "crn:o1",
  "label_i18n": {"en": "Offer"}, "label": "Offer", "name": "offer",
  "offering_icon_url": "i", "offering_docs_url": "d", "offering_support_url": "s",
  "tags": ["dev_ops"], "rating": {"one_start_count": 1, "four_start_count": 4},
  "created": "2020-01-02T03:04:05Z", "updated": "2020-01-02T03:04:05.1-07:30",
  "short_description_i18n": {}, "short_description": "short", "long_description": "long",
  "features": [{"title_i_18_n": {"fr": "Titre"}, "title": "Title", "description_i_18_n": {}, "descripton": "Desc"}],
  "kinds": [{
    "id": "k1", "format_kind": "helm", "install_kind": "iks", "tags": ["t"],
    "created": "2020-01-02T03:04:05Z", "updated": "2020-01-02T03:04:05Z",
    "additional_features": [{"title": "F"}], "target_kind": "kbx", "metadata": {"a": 1},
    "versions": [{
      "id": "v1", "version": "1.0.0", "sha": "abc", "created": "2020-01-02T03:04:05Z",
      "updated": "2020-01-02T03:04:05Z", "tags": ["x"], "repo_url": "r", "source_url": "s", "tgz_url": "t",
      "configuration": [
        {"key": "k", "type": "string", "default_value": null, "required": false, "hidden": false},
        {"key": "n", "type": "int", "default_value": 3, "value_constraint": "\u003e0", "description": "n",
         "required": true, "options": [1, "two", {"x": null}, 2.5, false], "hidden": true}],
      "metadata": {"m": "v", "nested": {"a": [1, {"b": null}], "z": 18446744073709551615}},
      "validation": {"validated": "2020-05-06T07:08:09.25Z", "requested": "2020-05-06T07:00:00+01:00",
                     "state": "valid", "last_operation": "install", "target": {"cluster": "c"}},
      "required_resources": [{"type": "mem", "value": "4Gi"}, {"type": "none"}, {"value": 0}],
      "single_instance": true,
      "install": {"instructions": "run", "instructions_i_18_n": {"en": "run"}, "script": "s.sh",
                  "script_permission": "p", "delete_script": "d.sh", "delete_script_permission": "dp", "scope": "ns"},
      "pre_install": [{"script": "pre.sh"}],
      "entitlement": {"provider_name": "pn", "provider_id": "pid", "product_id": "prod",
                      "part_numbers": ["p1"], "image_repo_name": "repo"},
      "licenses": [{"id": "l", "name": "MIT", "type": "oss", "url": "u", "description": "d"}],
      "image_manifest_url": "im", "deprecated": true, "package_version": "1.0",
      "state": {"current": "account-published", "current_entered": "2020-01-01T00:00:00Z",
                "pending": "zolt-published", "pending_requested": "2020-01-01T00:00:00.000000001+09:00"},
      "version_locator": "cat.v1", "console_url": "cu", "long_description_i18n": {"en": "l"}, "long_description": "l"
    }],
    "plans": [{
      "id": "p1", "label_i18n": {}, "label": "Plan", "name": "plan", "tags": ["pt"],
      "created": "0001-01-01T00:00:00Z", "updated": "0001-01-01T00:00:00Z",
      "short_description_i18n": {"en": "s"}, "short_description": "s",
      "long_description_i18n": {"en": "l"}, "long_description": "l",
      "additional_features": [{"descripton": "x"}], "metadata": {"p": true},
      "deployments": [{
        "id": "d1", "label_i18n": {"en": "D"}, "label": "D", "name": "d", "tags": ["dt"],
        "created": "0001-01-01T00:00:00Z", "updated": "0001-01-01T00:00:00Z",
        "short_description_i18n": {}, "short_description": "s", "long_description_i18n": {}, "long_description": "l",
        "metadata": {"d": [null]}, "state": {"current": "new"}}]
    }]
  }],
  "zolt_publish_approved": true, "public_publish_approved": true, "public_original_crn": "crn:orig",
  "catalog_id": "cat", "catalog_name": "Cat",
  "metadata": {"e": {}, "k": [1, 2.5, "x", null, true, {"a": "b"}], "n": null},
  "disclaimer": "none", "hidden": true, "provider": "Me"
})";

// Compares the round trip with the canonical form of the same literal, so a member lost by the
// reader or the writer shows as a difference. The field checks after it catch what a round trip
// can't, such as a value read into the wrong field and written back from there. A new field needs
// an entry in kFullOffering to be covered here.
TEST(OfferingJSON, FullRecordRoundTripsUnchanged) {
  EXPECT_EQ(RoundTrip<Offering>(kFullOffering), Canon(kFullOffering));

  auto o = FromJSONText<Offering>(kFullOffering);
  ASSERT_TRUE(o);
  // Refers into the record owned by `o`, so `o` must stay unchanged while `v` is in use. The at()
  // calls throw on a missing element, which fails the test instead of reading out of bounds.
  const Version& v = o->Kinds.at(0).Versions.at(0);
  EXPECT_EQ(v.VersionLocator, "cat.v1");
  EXPECT_EQ(v.State.Current, "account-published");
  ASSERT_TRUE(v.Validation.Completed.has_value());
  EXPECT_EQ(v.Validation.Completed->Format(), "2020-05-06T07:08:09.25Z");
  EXPECT_EQ(v.Configuration.at(1).Options.size(), 5u);
  // The second resource has no "value" and the third has 0: an absent generic value reads as null
  // and stays distinct from zero.
  EXPECT_TRUE(v.RequiredResources.at(1).Value.is_null());
  EXPECT_EQ(v.RequiredResources.at(2).Value, 0);
  EXPECT_EQ(o->Kinds.at(0).Plans.at(0).Deployments.at(0).State.Current, "new");
  // The sign covers the minutes as well as the hours: -07:30 is -(25200 + 1800) = -27000 seconds.
  EXPECT_EQ(o->Updated.OffsetSeconds(), -(7 * 3600 + 30 * 60));
  // kFullOffering has no member for this field, so reading must leave it at its default.
  EXPECT_EQ(v.pxCache, PXCache{});

  // A copy is a deep, equal value; changing it leaves the original alone.
  Offering copy = *o;
  EXPECT_EQ(copy, *o);
  // The change is made two lists down because a copy that shared nested storage would alter the
  // original too, and the two would still compare equal.
  copy.Kinds[0].Versions[0].Tags.push_back("more");
  EXPECT_NE(copy, *o);
}

// An empty body shows which members are written regardless of content: times in their zero form,
// certain nested records as {}, certain flags as false, and a list that was never given as null.
// The expected texts also fix the order of the members.
TEST(OfferingJSON, EmptyRecordsWriteOnlyTheirAlwaysMembers) {
  const std::string z = kZero;
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {"Offering", RoundTrip<Offering>("{}"),
       R"({"rating":{},"created":")" + z + R"(","updated":")" + z +
           R"(","catalog_id":"","catalog_name":"","hidden":false,"provider":""})"},
      {"Kind", RoundTrip<Kind>("{}"), R"({"created":")" + z + R"(","updated":")" + z + R"("})"},
      {"Version", RoundTrip<Version>("{}"),
       R"({"created":")" + z + R"(","updated":")" + z +
           R"(","validation":{},"install":{},"entitlement":{},"deprecated":false,"state":{}})"},
      {"Plan", RoundTrip<Plan>("{}"), R"({"created":")" + z + R"(","updated":")" + z + R"("})"},
      {"Deployment", RoundTrip<Deployment>("{}"),
       R"({"created":")" + z + R"(","updated":")" + z + R"(","state":{}})"},
      {"Configuration", RoundTrip<Configuration>("{}"), R"({"default_value":null,"required":false,"hidden":false})"},
      {"Resource", RoundTrip<Resource>("{}"), "{}"},
      {"Offerings", RoundTrip<Offerings>("{}"),
       R"({"offset":0,"limit":0,"total_count":0,"first":"","next":"","resources":null})"},
  };
  // A mismatch doesn't stop the loop, so one run reports each record type that differs, by name.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(OfferingJSON, EmptyListsMapsAndFalseAreLeftOutWhereTheyMayBe) {
  // Empty texts, lists and maps of "if non-empty" fields vanish; empty
  // optional members (I18n, JSON values that are present) stay.
  auto text = RoundTrip<Offering>(R"({"id":"","tags":[],"features":[],"kinds":[],"metadata":{},
      "zolt_publish_approved":false,"label_i18n":{},"rating":{"one_start_count":0}})");
  // The zero count vanishes inside "rating" while "rating" itself stays as {}. Likewise "hidden"
  // is written as false although the false "zolt_publish_approved" is dropped: the rule belongs to
  // the field, not to its type.
  EXPECT_EQ(text, std::string(R"({"label_i18n":{},"rating":{},"created":")") + kZero + R"(","updated":")" + kZero +
                      R"(","catalog_id":"","catalog_name":"","hidden":false,"provider":""})");
}

TEST(OfferingJSON, FeatureBulletDescriptionTravelsUnderItsMisspeltKey) {
  auto right = FromJSONText<FeatureBullet>(R"({"descripton":"yes"})");
  // A key that matches no field is skipped, not refused, so this read succeeds and Description
  // keeps its empty default.
  auto other = FromJSONText<FeatureBullet>(R"({"description":"no"})");
  ASSERT_TRUE(right && other);
  EXPECT_EQ(right->Description, "yes");
  EXPECT_EQ(other->Description, "");
  EXPECT_EQ(ToJSONText(*right), R"({"descripton":"yes"})");
}

// The key "completed" is treated as unknown even though the field is called Completed; only
// "validated" fills it. The last check shows that writing uses the same key and leaves out the
// absent time.
TEST(OfferingJSON, JobInformationReadsCompletionFromValidated) {
  auto job = FromJSONText<JobInformation>(R"({"completed":"2020-01-01T00:00:00Z","requested":"2020-01-01T00:00:00Z"})");
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->Completed.has_value());
  EXPECT_TRUE(job->Requested.has_value());
  job = FromJSONText<JobInformation>(R"({"validated":"2020-01-01T00:00:00Z"})");
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->Completed.has_value());
  EXPECT_EQ(ToJSONText(*job), R"({"validated":"2020-01-01T00:00:00Z"})");
}

TEST(OfferingJSON, GenericValuesAreWrittenWithSortedObjectKeys) {
  auto o = FromJSONText<Offering>(
      R"({"metadata":{"zeta":{"y":1,"\u00e9":3,"e":4,"b":{"d":0,"c":[{"k2":1,"k1":2}]}},"alpha":[3,1,2],"Beta":"\u0026"}})");
  ASSERT_TRUE(o);
  // Byte order of the keys at every depth: "\u00e9" (C3 A9) after every ASCII key.
  EXPECT_EQ(Dump(ToJSON(*o)["metadata"]),
            R"({"Beta":"\u0026","alpha":[3,1,2],"zeta":{"b":{"c":[{"k1":2,"k2":1}],"d":0},"e":4,"y":1,"é":3}})");
}

// The integers are the limits of the signed and unsigned 64-bit ranges. Passing them through a
// double would round 18446744073709551615, and a signed type can't hold it.
TEST(OfferingJSON, NumbersInGenericValuesSurvive) {
  const char* body =
      R"({"metadata":{"big":9223372036854775807,"neg":-9223372036854775808,"u":18446744073709551615,
          "f":0.1,"e":1e+300,"one":1.0,"s":"\u00e9\u4e2d\ud83d\ude00"}})";
  auto o = FromJSONText<Offering>(body);
  ASSERT_TRUE(o);
  auto back = FromJSONText<Offering>(ToJSONText(*o));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Metadata, o->Metadata);
  EXPECT_EQ(Dump(o->Metadata.at("u")), "18446744073709551615");
  // Checking the text tests the kind of number as well as its value: 1.0 must not turn into 1.
  EXPECT_EQ(Dump(o->Metadata.at("one")), "1.0");
  EXPECT_EQ(o->Metadata.at("s"), "\u00e9\u4e2d\U0001F600");
}

TEST(OfferingJSON, KeysInOtherCaseFillTheSameFields) {
  // Includes the Kelvin sign and the long s, which fold onto k and s.
  auto o = FromJSONText<Offering>(
      R"({"ID":"x","Label":"L","CATALOG_ID":"c","\u212Ainds":[{"Versions":[{"VERSION_LOCATOR":"c.v"}]}],"tag\u017F":["t"]})");
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->ID, "x");
  EXPECT_EQ(o->Label, "L");
  EXPECT_EQ(o->CatalogID, "c");
  // Stops the test if the key spelt with the Kelvin sign was not matched, since the next line
  // indexes the list without a bounds check.
  ASSERT_EQ(o->Kinds.size(), 1u);
  EXPECT_EQ(o->Kinds[0].Versions.at(0).VersionLocator, "c.v");
  EXPECT_EQ(o->Tags, std::vector<std::string>{"t"});
  // A non-ASCII letter that does not fold onto the key's letter does not match.
  auto other = FromJSONText<Offering>(R"({"\u00efd":"x"})");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->ID, "");
}

// What null becomes depends on the element type: a text turns into "", a record into its default,
// and a generic value stays null. Null elements still take a place, so the license "l" is found at
// index 1.
TEST(OfferingJSON, NullElementsReadAsEmptyValues) {
  auto v = FromJSONText<Version>(R"({"tags":["a",null],"licenses":[null,{"id":"l"}],"configuration":[{"options":[null]}]})");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->Tags, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(v->Licenses.at(0), License{});
  EXPECT_EQ(v->Licenses.at(1).ID, "l");
  EXPECT_EQ(Dump(ToJSON(*v)["configuration"][0]["options"]), "[null]");
}

TEST(OfferingJSON, WrittenToAStreamAsTheCommandOutputDumpsItsDocument) {
  // The command output of a record straight from the record must be the
  // dump of its generic form: texts that need every kind of escape or
  // replacement, numbers with fractions, empty and absent containers, and
  // enough records to pass through the stream in several pieces.
  auto full = FromJSONText<Offering>(kFullOffering);
  ASSERT_TRUE(full) << full.error().message;
  Offering odd = *full;
  odd.Label = "line\xE2\x80\xA8para\xE2\x80\xA9 <b>&amp;</b> \"q\" \\ \t\x01 caf\xC3\xA9";
  // C3 and E2 80 are each cut short by the space that follows and so are invalid UTF-8, whereas
  // the closing E2 80 A8 is a complete U+2028. Both paths must treat the broken bytes and the
  // whole character alike.
  odd.Name = "broken \xC3 utf-8 \xE2\x80 <&> \xE2\x80\xA8";
  odd.Metadata["\xE2\x80\xA9key<"] = JSON::array({1e100, -0.0, 0.1, "\xFF", JSON::object()});
  odd.Tags = {};
  Offerings page;
  page.First = "/offerings?offset=0&limit=2";
  page.Resources.push_back(odd);
  page.Resources.push_back(Offering{});
  for (int i = 0; i < 300; ++i) page.Resources.push_back(*full);
  Offerings empty;
  // Keeps this page distinct from `absent`, whose untouched list is written as null.
  empty.Resources.SetGiven();
  Offerings absent;
  for (int indent : {4, -1, 2}) {
    for (const Offerings* p : {&page, &empty, &absent}) {
      std::ostringstream out;
      EncodeJSONTo(out, *p, indent);
      const std::string got = out.str();
      const std::string want = sdk::json::Dump(ToJSON(*p), indent);
      // The first difference only: the texts are too long to compare whole.
      const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
      // Steps back 40 bytes from the first difference to show some context, and stops at the start
      // of the text. A difference at byte 1000 gives 960, so the 80 bytes shown surround it; one
      // at byte 25 gives -15, raised to 0. The arithmetic is signed because an unsigned result
      // would wrap. The mismatch lies within both texts, so `from` is a valid start for either
      // substr.
      const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, at.first - got.begin() - 40));
      ASSERT_TRUE(got == want) << "indent " << indent << ", sizes " << got.size() << " and " << want.size()
                               << ", first difference after: " << got.substr(from, 80) << "\nexpected: "
                               << want.substr(from, 80);
    }
  }
}

}  // namespace
