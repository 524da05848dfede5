// Decoding an answer into its record while the answer arrives: the HTTP
// client hands the pieces of the body over on its thread, and a decoding
// thread parses them as they come, so that a long answer is mostly decoded
// by the time its last byte is in.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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
  explicit StreamDecode(Decoder decode) : decode_(std::move(decode)) {}
  // Ends the text (if the exchange did not) and waits for the decoding.
  ~StreamDecode() override;
  StreamDecode(const StreamDecode&) = delete;
  StreamDecode& operator=(const StreamDecode&) = delete;

  // Only the body of the first 200 answer.
  bool Wants(int status) override;
  void Take(std::string_view piece) override;
  void End(bool whole) override;

  // Once the exchange is over: the outcome of decoding a body that was taken
  // whole (an empty body is the empty-answer error).
  sdk::Status Result();

 private:
  class Source;
  void Gather(std::string_view piece);
  void Push(bool last);
  void StartWorker();
  void Run();

  Decoder decode_;
  std::thread worker_;
  bool wanted_ = false;             // a body is being taken; the HTTP client's thread only
  bool inline_ = false;             // no thread could be started: Result() decodes
  std::mutex mu_;
  std::condition_variable ready_;   // a piece or the end is there
  std::condition_variable room_;    // the decoder took a piece
  std::deque<std::string> pieces_;  // guarded by mu_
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
