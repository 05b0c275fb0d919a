// Memory the program gives back is overwritten first: free and realloc of
// the C library are replaced for the whole process (Qt, the engine and the
// store included, since they reach them through the dynamic linker), so a
// string that held a password and was freed does not stay readable in the
// heap until the block happens to be reused. The C library's own option for
// this (M_PERTURB) skips blocks kept in its per-thread cache, which are the
// small ones strings live in.
//
// Blocks the C library mapped on their own are returned to the kernel whole
// and are not overwritten. Growing a block copies it into a new one and
// overwrites the old one, since the C library would otherwise free it
// without passing through here.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "WipeOnFree.h"

extern "C" {
void __libc_free(void* block);
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
size_t malloc_usable_size(void* block);
}

// On unless a benchmark turns it off to measure its cost.
volatile bool khWipeFreedMemory = true;

namespace {

// The chunk header's flag for blocks mapped on their own.
constexpr size_t kMappedChunk = 2;

bool mappedOnItsOwn(void* block) { return (static_cast<size_t*>(block)[-1] & kMappedChunk) != 0; }

}  // namespace

extern "C" void free(void* block) {
  if (block && khWipeFreedMemory && !mappedOnItsOwn(block)) explicit_bzero(block, malloc_usable_size(block));
  __libc_free(block);
}

extern "C" void* realloc(void* block, size_t size) {
  if (!block || !khWipeFreedMemory || mappedOnItsOwn(block)) return __libc_realloc(block, size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  const size_t have = malloc_usable_size(block);
  if (size <= have) {
    // Shrinking in place frees the tail, which is overwritten first.
    explicit_bzero(static_cast<char*>(block) + size, have - size);
    return __libc_realloc(block, size);
  }
  void* grown = __libc_malloc(size);
  if (!grown) return nullptr;
  memcpy(grown, block, have);
  free(block);
  return grown;
}

extern "C" void* reallocarray(void* block, size_t count, size_t size) {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, total);
}
