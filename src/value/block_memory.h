// block_memory.h: where the heap blocks of values (strings, arrays, objects) get their memory.
// A call that reads its inputs, runs and writes its result as text (the JSON call of the CLI
// and the Node.js class) makes and frees hundreds of thousands of small blocks whose lives
// end with the call. While a TransientBlocks scope is installed, small blocks are carved from
// 64 KiB slabs instead: one bump of a pointer each, and a slab goes back to a bounded pool
// when its last block is freed (on any thread). The next call takes its slabs from the pool,
// whose pages are already mapped, where the general allocator would have returned the memory
// to the operating system and faulted it in again. Elsewhere blocks come from operator new.
// Allocation failure throws std::bad_alloc as operator new does.
#pragma once

#include <cstddef>

namespace korvel {

// Marks the blocks this thread makes as transient while it lives: they are expected to be
// freed within the call (a block that outlives it only keeps its slab out of the pool).
// When the mark ends with every block of the thread's slab freed, the slab is carved again
// from its start. Parallel loops carry the mark to their worker threads. Nests; not copyable.
class TransientBlocks {
 public:
  explicit TransientBlocks(bool transient = true) noexcept;
  ~TransientBlocks();
  TransientBlocks(const TransientBlocks&) = delete;
  TransientBlocks& operator=(const TransientBlocks&) = delete;

 private:
  bool saved_;
};

// Whether this thread makes transient blocks now (for handing the mark to worker threads).
bool transient_blocks() noexcept;

namespace detail {

// Memory for a block of `bytes` bytes, aligned for any value block; `from_slab` tells
// free_block where it came from.
void* allocate_block(std::size_t bytes, bool& from_slab);
void free_block(void* block, bool from_slab) noexcept;

// Whether transient blocks come from slabs in this build (not under AddressSanitizer), and
// the slabs kept for reuse; for tests.
bool slabs_in_use() noexcept;
std::size_t pooled_slabs() noexcept;

}  // namespace detail
}  // namespace korvel
