// Where the connection pool finds the end of a request, and what it hands
// the HTTP layer: the framing that holds bodies to the limit.
#include <gtest/gtest.h>

#include <string>

#include "tools/emulator/connections.h"

namespace {

using emu::RequestScanner;
using Result = RequestScanner::Result;

// Feeds byte strings to a RequestScanner and checks where it says a request ends. Scan is given
// the bytes received so far from the start of the request and classifies them; Size then tells how
// many belong to the request, and Presented gives the text to hand on. The tests cover single
// calls over a table of requests, growing input on one scanner, and the rewriting of the head. The
// limits are small so that short inputs can cross them: a body of 65 bytes is already one too
// many.
constexpr std::size_t kMaxBody = 64;
constexpr std::size_t kMaxHead = 512;

// Stops before the blank line that ends a head, so that each case can add its own fields and then
// close it.
const std::string kHead = "POST /p HTTP/1.1\r\nHost: x\r\n";

struct Case {
  const char* name;
  std::string request;  // the bytes received
  Result result;
  std::size_t size;  // Size() when not kMore or kBad
};

std::string Chunked(const std::string& chunks) { return kHead + "Transfer-Encoding: chunked\r\n\r\n" + chunks; }

TEST(RequestScanner, FindsTheEndOfEachKindOfRequest) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string withLength = kHead + "Content-Length: 5\r\n\r\n";
  const std::string bigHead = kHead + "Content-Length: 65\r\n\r\n";
  const std::string chunkedHead = kHead + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string lower = kHead + "content-length:   5 \r\n\r\n";
  // The first length, 1, decides: one byte of body completes the request, where 99 would be over
  // the limit.
  const std::string twice = kHead + "Content-Length: 1\r\nContent-Length: 99\r\n\r\n";
  const std::string huge = kHead + "Content-Length: 99999999999999999999999\r\n\r\n";
  // A coding list other than plain "chunked" does not switch to chunk framing, so the
  // Content-Length of 1 frames the body.
  const std::string coded = kHead + "Transfer-Encoding: gzip, chunked\r\nContent-Length: 1\r\n\r\n";
  // Sizes count from the first byte of the head. The plain chunked body is 3 + 7 + 3 + 2 = 15
  // bytes; the extension and the trailer line make it 7 + 7 + 3 + 8 + 2 = 27. Chunk sizes are
  // hexadecimal: 41 is 65, one over the limit, and 20 plus 21 is 32 + 33 = 65, so only the sum is
  // too large. For a body that is too large, the size is that of the head alone.
  const Case cases[] = {
      {"no body", get, Result::kReady, get.size()},
      {"pipelined: the first only", get + get, Result::kReady, get.size()},
      {"length", withLength + "hello", Result::kReady, withLength.size() + 5},
      {"length, part of the body", withLength + "hel", Result::kMore, 0},
      {"length, more behind it", withLength + "helloGET", Result::kReady, withLength.size() + 5},
      {"lower-case name, blanks", lower + "hello", Result::kReady, lower.size() + 5},
      {"the first length counts", twice + "x", Result::kReady, twice.size() + 1},
      {"length over the limit", bigHead, Result::kTooLarge, bigHead.size()},
      {"length past 64 bits", huge, Result::kTooLarge, huge.size()},
      {"length not a number", kHead + "Content-Length: five\r\n\r\n", Result::kBad, 0},
      {"chunked", Chunked("5\r\nhello\r\n0\r\n\r\n"), Result::kReady, chunkedHead.size() + 15},
      {"chunked, extension and trailer", Chunked("5;a=b\r\nhello\r\n0\r\nX-T: 1\r\n\r\n"), Result::kReady,
       chunkedHead.size() + 27},
      {"chunked, the last chunk not yet", Chunked("5\r\nhello\r\n"), Result::kMore, 0},
      {"chunked over the limit", Chunked("41\r\n"), Result::kTooLarge, chunkedHead.size()},
      {"chunks adding up over the limit", Chunked("20\r\n" + std::string(32, 'a') + "\r\n21\r\n"),
       Result::kTooLarge, chunkedHead.size()},
      {"chunk size past 64 bits", Chunked("fffffffffffffffffffff\r\n"), Result::kTooLarge, chunkedHead.size()},
      {"chunk size not hexadecimal", Chunked("zz\r\n"), Result::kBad, 0},
      {"chunk without its line break", Chunked("5\r\nhelloXY"), Result::kBad, 0},
      {"chunk size line without end", Chunked(std::string(2000, '1')), Result::kBad, 0},
      {"other transfer coding: by length", coded + "x", Result::kReady, coded.size() + 1},
      {"head over its limit", kHead + "X: " + std::string(kMaxHead, 'a'), Result::kBad, 0},
      {"no request line", "\r\n", Result::kBad, 0},
  };
  for (const Case& c : cases) {
    // A scanner keeps its progress between calls, so each case needs a new one.
    RequestScanner scanner(kMaxBody, kMaxHead);
    const Result got = scanner.Scan(c.request);
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.result)) << c.name;
    // Size is compared only where a request end or a too large body was found; kMore and kBad have
    // no size to check.
    if (got == c.result && c.result != Result::kMore && c.result != Result::kBad) {
      EXPECT_EQ(scanner.Size(), c.size) << c.name;
    }
  }
}

TEST(RequestScanner, ResumesAsBytesArriveOneByOne) {
  const std::string requests[] = {
      kHead + "Content-Length: 5\r\n\r\nhello",
      Chunked("3\r\nabc\r\n2;x\r\nde\r\n0\r\nT: 1\r\n\r\n"),
  };
  for (const std::string& r : requests) {
    RequestScanner scanner(kMaxBody, kMaxHead);
    // Each call passes the whole prefix again, not just the new byte. The loop stops one byte
    // short, because only the complete request may be ready.
    for (std::size_t n = 1; n < r.size(); ++n) {
      ASSERT_EQ(static_cast<int>(scanner.Scan(std::string_view(r).substr(0, n))), static_cast<int>(Result::kMore))
          << n << " bytes of " << r;
    }
    ASSERT_EQ(static_cast<int>(scanner.Scan(r)), static_cast<int>(Result::kReady)) << r;
    EXPECT_EQ(scanner.Size(), r.size());
    EXPECT_EQ(scanner.Presented(r, Result::kReady), r) << "handed on as it came";
    // Reset: the next request is framed from its start.
    scanner.Reset();
    EXPECT_EQ(static_cast<int>(scanner.Scan(r)), static_cast<int>(Result::kReady));
  }
}

TEST(RequestScanner, ThePresentedHeadLeavesOutExpectAndMarksBodiesTooLarge) {
  // "Expect: 100-continue" is answered by the pool; the HTTP layer must not
  // answer it again.
  const std::string expect = kHead + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n";
  RequestScanner scanner(kMaxBody, kMaxHead);
  // Only the head is here, so the five body bytes are outstanding and the client may be holding
  // them back until it is told to continue.
  EXPECT_EQ(static_cast<int>(scanner.Scan(expect)), static_cast<int>(Result::kMore));
  EXPECT_TRUE(scanner.WantsContinue());
  const std::string whole = expect + "hello";
  ASSERT_EQ(static_cast<int>(scanner.Scan(whole)), static_cast<int>(Result::kReady));
  // Just the Expect line is gone; the other fields and the body are unchanged.
  EXPECT_EQ(scanner.Presented(whole, Result::kReady), kHead + "Content-Length: 5\r\n\r\nhello");

  // Without a body there is nothing to wait for.
  RequestScanner get(kMaxBody, kMaxHead);
  const std::string noBody = "GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n";
  EXPECT_EQ(static_cast<int>(get.Scan(noBody)), static_cast<int>(Result::kReady));
  EXPECT_FALSE(get.WantsContinue());

  // A chunked body over the limit is announced as a length over it, without
  // the chunked coding, so that the HTTP layer answers 413 at once.
  const std::string big = kHead + "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\nX: y\r\n\r\n41\r\n";
  RequestScanner tooLarge(kMaxBody, kMaxHead);
  ASSERT_EQ(static_cast<int>(tooLarge.Scan(big)), static_cast<int>(Result::kTooLarge));
  // Transfer-Encoding and Expect are dropped, X: y stays, and a length of 65, one over the limit,
  // is added at the end. The chunk bytes already received are not handed on.
  EXPECT_EQ(tooLarge.Presented(big, Result::kTooLarge), kHead + "X: y\r\nContent-Length: 65\r\n\r\n");
}

}  // namespace
