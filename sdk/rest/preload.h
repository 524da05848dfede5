// Loading the HTTP library with its TLS stack costs more than the rest of a
// command's start together. A run that will talk to a service can have it
// loaded on a thread of its own while it reads its configuration, installs
// its translations and builds its command tree.
#pragma once

#include <thread>

namespace sdk::rest {

class LibraryPreload {
 public:
  // Starts loading when `start` is true; otherwise does nothing.
  explicit LibraryPreload(bool start);
  // Waits for the loading to finish: the process never exits while the
  // library is being initialised.
  ~LibraryPreload() = default;

  LibraryPreload(const LibraryPreload&) = delete;
  LibraryPreload& operator=(const LibraryPreload&) = delete;

 private:
  std::jthread worker_;
};

}  // namespace sdk::rest
