// storage.h: the shared heap blocks behind string, array and object values, and the
// access the value code (value.cc, compare.cc, json_*.cc) needs to a Value's payload.
// Internal to the value module. Blocks are immutable after construction and freed by the
// last release; freeing never recurses, so arbitrarily deep values are freed safely. Each
// block carries the tag of the run that made it, whose memory budget counts its bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "value/limits.h"
#include "value/value.h"

namespace korvel::detail {

// Drops one reference from a count; true when it was the last. A count of one is the
// caller's own reference, which no other thread can copy, so it is read instead of
// decremented (a plain load costs less than the atomic write).
inline bool drop_reference(std::atomic<std::uint32_t>& refs) noexcept {
  return refs.load(std::memory_order_acquire) == 1 ||
         refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// A string's bytes follow this header in the same allocation.
struct StringRep {
  std::atomic<std::uint32_t> refs{1};
  std::uint16_t run_tag = 0;  // the run that counts this block (count_block), or 0
  bool from_slab = false;     // where the memory came from (block_memory.h)
  std::size_t size = 0;

  std::size_t bytes() const { return sizeof(StringRep) + size; }

  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  std::string_view view() const { return {data(), size}; }

  static StringRep* make(std::string_view text);
  static StringRep* make_concat(std::string_view a, std::string_view b);
  static void destroy(StringRep* rep) noexcept;
};

// The common head of arrays and objects; `next_dead` links blocks awaiting destruction.
struct ContainerRep {
  std::atomic<std::uint32_t> refs{1};
  bool is_object = false;
  bool from_slab = false;     // where the memory came from (block_memory.h)
  std::uint16_t run_tag = 0;  // the run that counts this block (count_block), or 0
  ContainerRep* next_dead = nullptr;
};

// The heap bytes of a string beyond its own object (none for a short, inline string).
inline std::size_t heap_bytes(const std::string& s) {
  const char* self = reinterpret_cast<const char*>(&s);
  const bool inline_text = s.data() >= self && s.data() < self + sizeof(s);
  return inline_text ? 0 : s.capacity() + 1;
}

struct ArrayRep : ContainerRep {
  explicit ArrayRep(ValueList list) : items(std::move(list)) {}
  ValueList items;

  std::size_t bytes() const { return sizeof(ArrayRep) + items.capacity() * sizeof(Value); }
};

// An object's block: this header, whose last part is the entries' view, then the entries
// themselves, constructed in place.
struct ObjectRep : ContainerRep {
  ObjectRep() { is_object = true; }
  ObjectEntries entries;

  ObjectEntry* slots() { return const_cast<ObjectEntry*>(entries.data()); }

  // The block for `count` entries, none of them constructed yet.
  static ObjectRep* allocate(std::size_t count);
  // Destroys the first `constructed` entries and frees the block.
  static void destroy(ObjectRep* rep, std::size_t constructed) noexcept;

  // The block (header and entries) and the heap text of its keys.
  std::size_t bytes() const {
    std::size_t total = sizeof(ObjectRep) + entries.size() * sizeof(ObjectEntry);
    for (const ObjectEntry& entry : entries)
      total += heap_bytes(entry.first);
    return total;
  }
};

static_assert(sizeof(ObjectRep) == sizeof(ContainerRep) + sizeof(ObjectEntries),
              "the entries follow the header without padding");

// Frees `first` (whose count has reached zero) and every block that becomes unreferenced
// because of it, with a work list threaded through `next_dead` instead of recursion.
void destroy_containers(ContainerRep* first) noexcept;

struct ValueAccess {
  static bool on_heap(const Value& v) { return v.meta_.heap; }
  // The block of a non-empty array or object.
  static ContainerRep* container(const Value& v) {
    if (v.meta_.kind == Value::Kind::Array) return v.payload_.array;
    return v.payload_.object;
  }
  // The shared block of a string, array or object, or null for a value held inline: two
  // values with the same block are equal.
  static const void* block(const Value& v) { return v.meta_.heap ? v.payload_.pointer : nullptr; }
  // Gives up `v`'s reference without releasing it; `v` becomes null.
  static void forget(Value& v) {
    v.meta_.kind = Value::Kind::Null;
    v.meta_.heap = false;
  }
};

// Marks a new block as the installed run's and counts its bytes (nothing outside a run).
template <typename Rep>
void count_new_block(Rep* rep) noexcept {
  rep->run_tag = t_run_tag;
  if (rep->run_tag != 0) count_bytes(static_cast<std::int64_t>(rep->bytes()));
}

// Gives back the bytes of a block about to be freed, when the installed run counted it.
template <typename Rep>
void uncount_block(const Rep* rep) noexcept {
  if (rep->run_tag != 0 && rep->run_tag == t_run_tag) {
    count_bytes(-static_cast<std::int64_t>(rep->bytes()));
  }
}

// Sorts [first, last) by key bytes, keeping the later of repeated keys (stable); returns the
// new end. Entries past it are moved-from.
ObjectEntry* normalize_range(ObjectEntry* first, ObjectEntry* last);

// A stack for the iterative walks over nested values (writing, equality): the first
// kInline frames live on the C++ stack, deeper ones in a vector.
template <typename Frame, std::size_t kInline = 32>
class WalkStack {
 public:
  bool empty() const { return size_ == 0; }
  Frame& top() { return size_ <= kInline ? inline_[size_ - 1] : spill_.back(); }
  void push(const Frame& frame) {
    if (size_ < kInline) {
      inline_[size_] = frame;
    } else {
      spill_.push_back(frame);
    }
    ++size_;
  }
  void pop() {
    if (size_ > kInline) spill_.pop_back();
    --size_;
  }

 private:
  std::array<Frame, kInline> inline_{};
  std::vector<Frame> spill_;
  std::size_t size_ = 0;
};

}  // namespace korvel::detail
