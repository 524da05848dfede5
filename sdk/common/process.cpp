#include "sdk/common/process.h"

#include "sdk/common/sanitizer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace sdk::process {

void Finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
  if constexpr (kAddressSanitizer) std::exit(status);  // the leak check runs at exit
  ::_exit(status);
}

}  // namespace sdk::process
