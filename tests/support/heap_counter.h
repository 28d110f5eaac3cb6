// heap_counter.h: replaces the global operator new and delete of the test program that
// includes it (include it in exactly one file) to count the heap bytes alive and their peak,
// each block counted as the C library charges it (usable size plus its header). Under
// AddressSanitizer, whose allocator owns operator new, nothing is replaced and kHeapCounted
// is false: tests that measure the heap skip those checks there.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_NO_HEAP_COUNTER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_NO_HEAP_COUNTER 1
#endif

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace korvel::testing_support {

#ifdef KORVEL_NO_HEAP_COUNTER
inline constexpr bool kHeapCounted = false;
#else
inline constexpr bool kHeapCounted = true;
#endif

inline std::atomic<std::size_t> live_heap_bytes{0};
inline std::atomic<std::size_t> peak_heap_bytes{0};

// Starts a new peak from the bytes alive now; returns them.
inline std::size_t reset_heap_peak() {
  const std::size_t now = live_heap_bytes.load();
  peak_heap_bytes.store(now);
  return now;
}

inline std::size_t heap_block_bytes(void* p) {
  return malloc_usable_size(p) + sizeof(std::size_t);
}

inline void* counted_new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = live_heap_bytes += heap_block_bytes(p);
  std::size_t peak = peak_heap_bytes.load();
  while (now > peak && !peak_heap_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

inline void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  live_heap_bytes -= heap_block_bytes(p);
  std::free(p);
}

}  // namespace korvel::testing_support

#ifndef KORVEL_NO_HEAP_COUNTER
void* operator new(std::size_t size) {
  return korvel::testing_support::counted_new(size);
}
void* operator new[](std::size_t size) {
  return korvel::testing_support::counted_new(size);
}
void operator delete(void* p) noexcept {
  korvel::testing_support::counted_delete(p);
}
void operator delete[](void* p) noexcept {
  korvel::testing_support::counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  korvel::testing_support::counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  korvel::testing_support::counted_delete(p);
}
#endif
