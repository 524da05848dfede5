// Decoding an answer into its record while the answer arrives: the HTTP
// client hands the pieces of the body over on its thread, and a decoding
// thread parses them as they come, so that a long answer is mostly decoded
// by the time its last byte is in.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "plugin/models/json.h"
#include "sdk/common/error.h"
#include "sdk/rest/client.h"

namespace kt::api {

class StreamDecode : public sdk::rest::BodyReader {
 public:
  using Decoder = std::function<sdk::Status(kt::models::TextSource&)>;
  // For a page answer: decodes a page whose "resources" list holds some of
  // the answer's records and returns how to append them to the page that
  // Decoder fills (called once that one is done).
  using TailDecoder = std::function<sdk::Result<std::function<void()>>(kt::models::TextSource&)>;
  explicit StreamDecode(Decoder decode, TailDecoder tail = {}) : decode_(std::move(decode)), tail_(std::move(tail)) {}
  // Ends the text (if the exchange did not) and waits for the decoding.
  ~StreamDecode() override;
  StreamDecode(const StreamDecode&) = delete;
  StreamDecode& operator=(const StreamDecode&) = delete;

  // Only the body of the first 200 answer.
  bool Wants(int status) override;
  void Take(std::string_view piece) override;
  void End(bool whole) override;

  // Once the exchange is over: the outcome of decoding a body that was taken
  // whole (an empty body is the empty-answer error). When much of a page's
  // list is still waiting for the decoding thread (the last burst of a long
  // answer), the caller's thread decodes the later half of those records
  // meanwhile; the outcome is the same as from one decoding of the text.
  sdk::Status Result();
  // Whether Result() decoded records on the caller's thread.
  bool SharedTheTail() const { return sharedTail_; }

 private:
  class Source;
  // Nesting outside strings, and where the list of the top-level member
  // "resources" stands, in the text handed over.
  struct Shape {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool keyPlain = false;       // the last string begun at depth 1 has no escape...
    std::string key;             // ...and begins with these bytes
    bool resourcesNext = false;  // that string named the member "resources"
    bool inList = false;         // inside the member's list
    int lists = 0;               // such lists begun
    std::size_t listEnd = std::string::npos;  // offset of the list's closing bracket
    // Goes over text that starts at `offset` of the whole; `comma` is called
    // with the offset of each comma between two records of the list and
    // stops the walk when it returns true.
    template <class Comma>
    void Walk(std::string_view text, std::size_t offset, Comma&& comma);
  };
  struct Piece {
    std::string text;
    std::size_t offset = 0;  // in the whole text handed over
    Shape start;             // the shape before its first byte
  };
  void Gather(std::string_view piece);
  void Push(bool last);
  void StartWorker();
  void Run();
  std::optional<std::function<void()>> DecodeTailHere();

  Decoder decode_;
  TailDecoder tail_;
  bool sharedTail_ = false;
  Shape shape_;                     // the HTTP client's thread only
  Shape blockStart_;                // the shape where gathering_ begins
  std::size_t pushed_ = 0;          // bytes handed over before gathering_
  std::thread worker_;
  bool wanted_ = false;             // a body is being taken; the HTTP client's thread only
  bool inline_ = false;             // no thread could be started: Result() decodes
  std::mutex mu_;
  std::condition_variable ready_;   // a piece or the end is there
  std::condition_variable room_;    // the decoder took a piece
  std::deque<Piece> pieces_;        // guarded by mu_
  std::size_t queued_ = 0;          // bytes in pieces_; guarded by mu_
  bool ended_ = false;              // guarded by mu_
  bool done_ = false;               // the decoder returned; guarded by mu_
  std::string gathering_;           // the HTTP client's thread only
  bool sawText_ = false;            // anything but white space; the HTTP client's thread only
  bool inString_ = false;           // the text so far ends inside a string...
  bool escaped_ = false;            // ...right after a backslash
  bool lastBlank_ = false;          // the text so far ends in white space outside strings
  sdk::Status outcome_;             // written by the worker before done_
};

}  // namespace kt::api
