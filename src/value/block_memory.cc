// block_memory.cc: slabs for transient value blocks, a bounded pool of free slabs, and the
// per-thread slab that blocks are carved from.
#include "value/block_memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace korvel {
namespace {

// ASan checks each block of operator new on its own; slabs would hide a use after free.
#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef KORVEL_ADDRESS_SANITIZER
constexpr bool kUseSlabs = false;
#else
constexpr bool kUseSlabs = true;
#endif

constexpr std::size_t kSlabBytes = std::size_t{64} << 10;
constexpr std::size_t kAlignment = 16;
// Larger blocks come from operator new: a slab would waste too much of its end on them.
constexpr std::size_t kLargestSlabBlock = std::size_t{4} << 10;
// Free slabs kept for the next call: 64 MiB.
constexpr std::size_t kPooledSlabs = 1024;

// The head of a slab (at its start, which is aligned to kSlabBytes, so a block finds its
// slab by masking its address). While a thread carves blocks from the slab, `live` is
// kCarving less the blocks freed so far (never zero); when the thread moves on it adds the
// number of blocks it carved less kCarving, leaving the count of blocks not yet freed. The
// change that brings `live` to zero pools the slab. Carving thus costs no atomic operation.
constexpr std::int64_t kCarving = std::int64_t{1} << 40;

struct alignas(kAlignment) Slab {
  std::atomic<std::int64_t> live{kCarving};
};

constexpr std::size_t kFirstBlock = sizeof(Slab);

class SlabPool {
 public:
  // Room for every slab the pool keeps, so giving one back never allocates.
  SlabPool() { free_.reserve(kPooledSlabs); }

  Slab* take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        void* memory = free_.back();
        free_.pop_back();
        return new (memory) Slab();
      }
    }
    void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
    if (memory == nullptr) throw std::bad_alloc();
    return new (memory) Slab();
  }

  void give_back(Slab* slab) noexcept {
    slab->~Slab();
    {
      const std::lock_guard lock(mutex_);
      if (free_.size() < kPooledSlabs) {
        free_.push_back(slab);
        return;
      }
    }
    std::free(slab);
  }

  std::size_t size() {
    const std::lock_guard lock(mutex_);
    return free_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<Slab*> free_;
};

SlabPool& slab_pool() {
  // Never destroyed: blocks may be freed by threads that outlive static destruction.
  static SlabPool* pool = new SlabPool();
  return *pool;
}

// Adds `change` to the slab's count, pooling the slab when that brings it to zero.
void change_live(Slab* slab, std::int64_t change) noexcept {
  if (slab->live.fetch_add(change, std::memory_order_acq_rel) + change == 0) {
    slab_pool().give_back(slab);
  }
}

// The slab this thread carves blocks from, its free part and the blocks carved from it.
// Trivial, so that reaching it costs no initialisation check; CursorAtExit hands the slab
// back when the thread ends.
struct SlabCursor {
  Slab* slab;
  char* at;
  char* end;
  std::int64_t carved;
};

constinit thread_local __attribute__((tls_model("local-dynamic"))) SlabCursor t_cursor{};
constinit thread_local __attribute__((tls_model("local-dynamic"))) bool t_transient = false;

void leave_slab(SlabCursor& cursor) noexcept {
  if (cursor.slab == nullptr) return;
  change_live(cursor.slab, cursor.carved - kCarving);
  cursor = SlabCursor{};
}

struct CursorAtExit {
  ~CursorAtExit() { leave_slab(t_cursor); }
};

[[gnu::noinline]] void next_slab(SlabCursor& cursor) {
  thread_local CursorAtExit at_exit;  // registered with the thread's first slab
  static_cast<void>(at_exit);
  Slab* fresh = slab_pool().take();
  leave_slab(cursor);
  cursor.slab = fresh;
  cursor.at = reinterpret_cast<char*>(fresh) + kFirstBlock;
  cursor.end = reinterpret_cast<char*>(fresh) + kSlabBytes;
}

void* carve(std::size_t bytes) {
  SlabCursor& cursor = t_cursor;
  bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
  if (static_cast<std::size_t>(cursor.end - cursor.at) < bytes) next_slab(cursor);
  void* block = cursor.at;
  cursor.at += bytes;
  ++cursor.carved;
  return block;
}

// Starts the thread's slab over when every block carved from it has been freed (the slab's
// count then shows as many frees as carvings), so that the next call carves the memory it
// just used, still in the processor's caches, instead of moving on through the slab. No
// other thread can touch the slab then: every block of it is gone.
void rewind_if_all_freed(SlabCursor& cursor) noexcept {
  if (cursor.slab == nullptr || cursor.carved == 0) return;
  if (cursor.slab->live.load(std::memory_order_acquire) != kCarving - cursor.carved) return;
  cursor.slab->live.store(kCarving, std::memory_order_relaxed);
  cursor.at = reinterpret_cast<char*>(cursor.slab) + kFirstBlock;
  cursor.carved = 0;
}

}  // namespace

TransientBlocks::TransientBlocks(bool transient) noexcept : saved_(t_transient) {
  t_transient = transient;
}

TransientBlocks::~TransientBlocks() {
  t_transient = saved_;
  if (!t_transient) rewind_if_all_freed(t_cursor);
}

bool transient_blocks() noexcept {
  return t_transient;
}

namespace detail {

void* allocate_block(std::size_t bytes, bool& from_slab) {
  from_slab = kUseSlabs && t_transient && bytes <= kLargestSlabBlock;
  if (from_slab) return carve(bytes);
  return ::operator new(bytes);
}

void free_block(void* block, bool from_slab) noexcept {
  if (!from_slab) {
    ::operator delete(block);
    return;
  }
  auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) &
                                       ~static_cast<std::uintptr_t>(kSlabBytes - 1));
  change_live(slab, -1);
}

bool slabs_in_use() noexcept {
  return kUseSlabs;
}

std::size_t pooled_slabs() noexcept {
  return slab_pool().size();
}

}  // namespace detail
}  // namespace korvel
