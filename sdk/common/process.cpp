#include "sdk/common/process.h"

#include "sdk/common/sanitizer.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace sdk::process {

void MapProgramCode() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
          const std::uintptr_t from = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
          const std::uintptr_t to = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz + page - 1) & ~(page - 1);
          // Older systems do not know the request; the pages then come as before.
          (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
        }
        return 1;  // the program is listed first; the libraries are not touched
      },
      nullptr);
}

void Finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
  if constexpr (kAddressSanitizer) std::exit(status);  // the leak check runs at exit
  ::_exit(status);
}

}  // namespace sdk::process
