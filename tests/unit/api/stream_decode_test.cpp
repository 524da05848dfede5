/*
 * Feeds StreamDecode response bodies in pieces and checks what its decoder receives, on which
 * thread it runs and which statuses are accepted. Each accepted body follows one order: Wants with
 * the status, Take for the pieces, End, then Result, and only afterwards is the decoder's record
 * read. That record is captured by reference, so it is declared before the stream and outlives it.
 */
#include "plugin/api/stream_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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
    // An empty piece marks the end of the text, so the loop needs no separate end flag.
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
  // The bodies are 41, 19,891 and 308,891 bytes long, so the switch to a separate thread must lie
  // between the last two sizes.
  for (const Case& c : {Case{10, false}, Case{3000, false}, Case{40000, true}}) {
    const std::string body = List(c.items);
    Seen seen;
    StreamDecode stream(Reading(seen));
    ASSERT_TRUE(stream.Wants(200));
    EXPECT_FALSE(stream.Wants(200)) << "one body per reader";
    for (std::size_t at = 0; at < body.size(); at += 1000) stream.Take(std::string_view(body).substr(at, 1000));
    stream.End(true);
    ASSERT_TRUE(stream.Result());
    // This also proves that the decoder ran: an unset thread id differs from the caller's and
    // would pass for a separate thread below.
    EXPECT_EQ(seen.text, body) << c.items;
    EXPECT_EQ(seen.thread != std::this_thread::get_id(), c.ownThread) << c.items << " items, " << body.size() << " bytes";
  }
}

// A run keeps its first character, whichever blank that is: a comma followed by two newlines and
// two spaces keeps one newline.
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
    // Small pieces split blank runs and escape sequences between Take calls, so the result holds
    // only if string and escape state carries over.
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

}  // namespace
