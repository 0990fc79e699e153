#pragma once
// The large blocks of the program's bulk storage: the rows of a fetched
// result and the lines of a report. They all come from here, so that a test
// can make one of them fail as if memory had run out.

#include <cstddef>
#include <functional>
#include <memory>

// size bytes from the heap; std::bad_alloc when there are none.
char* AllocateBlock(size_t size);
// size bytes rounded up to whole large pages (2 MiB), aligned to one, and
// offered to the kernel as huge pages: a big result then costs a few hundred
// page faults instead of tens of thousands. std::bad_alloc when there are none.
char* AllocateLargePageBlock(size_t size);
// Either kind of block; nullptr is ignored.
void FreeBlock(void* block) noexcept;

constexpr size_t kLargePage = size_t{2} << 20;

struct TFreeBlock {
  void operator()(void* block) const noexcept { FreeBlock(block); }
};
using TBlock = std::unique_ptr<char[], TFreeBlock>;

// Test seam: called with the size before each block is taken; when it
// returns true that allocation fails as if memory had run out. An empty
// function (the default) fails none.
void SetBlockAllocationTestSeam(std::function<bool(size_t size)> fails);
