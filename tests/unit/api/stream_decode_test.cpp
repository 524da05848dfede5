#include "plugin/api/stream_decode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/api/endpoint.h"

namespace {

using kt::api::StreamDecode;

// A decoder that reads the whole text and notes where it ran.
struct Seen {
  std::thread::id thread;
  std::string text;
};

StreamDecode::Decoder Reading(Seen& seen) {
  return [&seen](kt::models::TextSource& source) -> sdk::Status {
    seen.thread = std::this_thread::get_id();
    for (auto piece = source.Next(); !piece.empty(); piece = source.Next()) seen.text.append(piece);
    return {};
  };
}

// A JSON list of `n` short texts, without runs of white space.
std::string List(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  return out + "]";
}

TEST(StreamDecode, ShortAnswersAreDecodedOnTheCallersThreadLongOnesWhileTheyArrive) {
  struct Case {
    int items;
    bool ownThread;
  };
  for (const Case& c : {Case{10, false}, Case{3000, false}, Case{40000, true}}) {
    const std::string body = List(c.items);
    Seen seen;
    StreamDecode stream(Reading(seen));
    ASSERT_TRUE(stream.Wants(200));
    EXPECT_FALSE(stream.Wants(200)) << "one body per reader";
    for (std::size_t at = 0; at < body.size(); at += 1000) stream.Take(std::string_view(body).substr(at, 1000));
    stream.End(true);
    ASSERT_TRUE(stream.Result());
    EXPECT_EQ(seen.text, body) << c.items;
    EXPECT_EQ(seen.thread != std::this_thread::get_id(), c.ownThread) << c.items << " items, " << body.size() << " bytes";
  }
}

TEST(StreamDecode, RunsOfBlanksOutsideStringsAreCutToTheirFirstWhateverThePieces) {
  struct Case {
    std::string body;
    std::string decoded;
  };
  const Case cases[] = {
      {"{\"a\" :   \"x  y\",\n\n  \"b\":[1,   2]}", "{\"a\" : \"x  y\",\n\"b\":[1, 2]}"},
      // Escaped quotes and backslashes: the blanks inside the strings stay.
      {R"(["a\"  b",    "c\\",  "d\\\"  ",  "long text without any mark at all"   ])",
       R"(["a\"  b", "c\\", "d\\\"  ", "long text without any mark at all" ])"},
      {"[\"\\\\\\\\\\\"\", \t\r\n \"12345678\\\"12345678\"  ]", "[\"\\\\\\\\\\\"\", \"12345678\\\"12345678\" ]"},
  };
  for (const Case& c : cases) {
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8},
                             std::size_t{13}, c.body.size()}) {
      Seen seen;
      StreamDecode stream(Reading(seen));
      ASSERT_TRUE(stream.Wants(200));
      for (std::size_t at = 0; at < c.body.size(); at += size) stream.Take(std::string_view(c.body).substr(at, size));
      stream.End(true);
      ASSERT_TRUE(stream.Result());
      EXPECT_EQ(seen.text, c.decoded) << "pieces of " << size << " of " << c.body;
    }
  }
}

TEST(StreamDecode, OnlyTheBodyOfA200AnswerIsTakenAndAnEmptyOneIsAnError) {
  Seen seen;
  StreamDecode refused(Reading(seen));
  EXPECT_FALSE(refused.Wants(404));
  EXPECT_FALSE(refused.Wants(201));

  StreamDecode blank(Reading(seen));
  ASSERT_TRUE(blank.Wants(200));
  blank.Take(" \n\t ");
  blank.End(true);
  EXPECT_FALSE(blank.Result());
}

// A page of `n` offerings as a service writes it, with texts that hold the
// marks a scan of the structure must not take for structure: brackets,
// braces, commas, colons, escaped quotes and backslashes, the member name
// "resources" inside records, and a string member named "resources".
std::string OfferingsPage(int n, const std::string& record = {}, const std::string& after = {}) {
  std::string out = R"({"offset":0,"limit":)" + std::to_string(n) + R"(,"total_count":)" + std::to_string(n) +
                    R"(,"first":"resources","resources":[)";
  for (int i = 0; i < n; ++i) {
    if (i) out += i % 7 == 0 ? " ,\n " : ",";
    const std::string id = std::to_string(i);
    out += R"({"id":"o-)" + id + R"(","label":"web ],}[{\",\\ app )" + id +
           R"(","tags":["resources",":","{\"resources\":[1,2]}"],"catalog_id":"c1","kinds":[{"target_kind":"kbx",)"
           R"("resources":[{"x":1}],"versions":[{"id":"v)" +
           id + R"(","version":"1.0.)" + id + R"(","state":{"current":"published"}}]}]})";
    if (!record.empty() && i == n * 3 / 4) out += "," + record;
  }
  return out + "]" + after + "}";
}

// The page and status that a StreamDecode made of the body, fed in pieces
// of `size` bytes, with or without sharing the tail. The decoding thread
// waits until the tail is being decoded on this thread, or a quarter of a
// second after the body is in when it is not, so that the whole list is waiting.
struct Decoded {
  sdk::Status status;
  kt::models::Offerings page;
  bool shared = false;
};

Decoded DecodeOfferings(const std::string& body, std::size_t size, bool share) {
  Decoded out;
  const kt::api::Into into = kt::api::Into::Record(&out.page);
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::once_flag opened;
  const auto release = [&] { std::call_once(opened, [&] { open.set_value(); }); };
  StreamDecode::TailDecoder tail;
  if (share) {
    tail = [&](kt::models::TextSource& source) {
      release();
      return into.Tail()(source);
    };
  } else {
    release();
  }
  StreamDecode stream(
      [&](kt::models::TextSource& source) {
        gate.wait();
        return into.Streamer()(source);
      },
      tail);
  EXPECT_TRUE(stream.Wants(200));
  for (std::size_t at = 0; at < body.size(); at += size) stream.Take(std::string_view(body).substr(at, size));
  stream.End(true);
  std::promise<void> finished;
  std::thread timer([&, done = finished.get_future()] {
    done.wait_for(std::chrono::milliseconds(250));
    release();
  });
  out.status = stream.Result();
  out.shared = stream.SharedTheTail();
  finished.set_value();
  timer.join();
  return out;
}

// A long page whose list is still waiting when the body is in: the later
// half of the waiting records is decoded on the caller's thread. Whatever
// the text, the outcome is that of one decoding: the same records in the
// same order, or the same error.
TEST(StreamDecode, TheTailOfALongPageIsSharedAndTheOutcomeIsThatOfOneDecoding) {
  struct Case {
    const char* name;
    std::string body;
    bool shared;
  };
  const Case cases[] = {
      {"a long page", OfferingsPage(3000), true},
      {"a record of the wrong form late in the list", OfferingsPage(3000, R"({"id":"bad","kinds":"none"})"), false},
      {"broken JSON late in the list", OfferingsPage(3000, R"({"id":"bad","kinds":[}})"), false},
      {"a record of the wrong form early in the list",
       OfferingsPage(40, R"({"id":"bad","label":7})") + std::string(), true},
      {"a member after the list", OfferingsPage(3000, {}, R"(,"next":"/x")"), false},
      {"a second list of the same name", OfferingsPage(3000, {}, R"(,"resources":[{"id":"again"}])"), false},
      {"a short page", OfferingsPage(200), false},
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    if (std::string(c.name) == "a record of the wrong form early in the list") {
      // The broken record sits in the first part; the page goes on long.
      const std::string longer = OfferingsPage(3000);
      body = body.substr(0, body.size() - 2) + "," + longer.substr(longer.find("[") + 1);
    }
    for (std::size_t size : {std::size_t{997}, std::size_t{65536}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << size);
      const Decoded one = DecodeOfferings(body, size, false);
      const Decoded shared = DecodeOfferings(body, size, true);
      EXPECT_FALSE(one.shared);
      EXPECT_EQ(shared.shared, c.shared);
      ASSERT_EQ(shared.status.has_value(), one.status.has_value());
      if (!one.status) {
        EXPECT_EQ(shared.status.error().message, one.status.error().message);
        continue;
      }
      EXPECT_EQ(shared.page, one.page);
      kt::models::Offerings whole;
      ASSERT_TRUE(kt::models::DecodeJSONText(body, whole, false));
      EXPECT_EQ(shared.page, whole);
    }
  }
}

}  // namespace
