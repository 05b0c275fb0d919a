// Process-wide protection of the program's secrets.
#include "ProcessProtection.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

namespace ProcessProtection {

State Protect() {
  State state;
  const struct rlimit none {0, 0};
  state.noCoreFiles = ::setrlimit(RLIMIT_CORE, &none) == 0;
  state.notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return state;
}

bool KeepOutOfSwap(const QString& text) {
  if (text.isEmpty()) return true;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(text.constData());
  const std::uintptr_t end = begin + static_cast<std::uintptr_t>(text.size()) * sizeof(QChar);
  const std::uintptr_t first = begin & ~(page - 1);
  return ::mlock(reinterpret_cast<const void*>(first), end - first) == 0;
}

// Kept out of line and its buffer volatile, so the compiler neither inlines
// the frame away nor drops the writes.
__attribute__((noinline)) void WipeStack(std::size_t bytes) {
  constexpr std::size_t kChunk = 16 * 1024;
  volatile unsigned char buffer[kChunk];
  explicit_bzero(const_cast<unsigned char*>(buffer), sizeof buffer);
  if (bytes > kChunk) WipeStack(bytes - kChunk);
  __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

}  // namespace ProcessProtection
