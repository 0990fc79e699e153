/*
 * Hands out raw heap blocks, either plain or rounded up to whole large pages, and frees both kinds
 * with std::free. One process-wide function, when set, is consulted before every allocation and
 * can force std::bad_alloc.
 */
#include "Memory.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

std::function<bool(size_t)>& Seam() {
  static std::function<bool(size_t)> seam;
  return seam;
}

void CheckSeam(size_t size) {
  if (Seam() && Seam()(size)) throw std::bad_alloc();
}

}  // namespace

void SetBlockAllocationTestSeam(std::function<bool(size_t size)> fails) { Seam() = std::move(fails); }

char* AllocateBlock(size_t size) {
  CheckSeam(size);
  // malloc(0) may return null, so a zero size asks for one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
}

char* AllocateLargePageBlock(size_t size) {
  CheckSeam(size);
  const size_t bytes = (size + kLargePage - 1) / kLargePage * kLargePage;
  // A size near SIZE_MAX wraps when rounded up, and that is caught here.
  if (bytes < size) throw std::bad_alloc();
  void* p = std::aligned_alloc(kLargePage, bytes ? bytes : kLargePage);
  if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: failure changes nothing
#endif
  return static_cast<char*>(p);
}

void FreeBlock(void* block) noexcept { std::free(block); }
