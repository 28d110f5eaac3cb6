// footprint.h: program_heap_bytes, an estimate of the heap memory a read Program holds (its
// strings, lists, node records and constant values), for caches that bound what they keep.
// It counts each allocation as the C library charges it, so it errs on the high side.
#pragma once

#include <cstddef>

#include "program/records.h"
#include "value/value.h"

namespace korvel {

// The bytes the allocator charges for one block of `size` bytes (0 for no block).
std::size_t allocation_bytes(std::size_t size);

// The heap bytes held by `value`: string text beyond the inline size, array and object blocks
// and everything inside them. Shared parts are counted at every place they occur.
std::size_t value_heap_bytes(const Value& value);

// The heap bytes held by `program` beyond the Program object itself.
std::size_t program_heap_bytes(const Program& program);

}  // namespace korvel
