// thread_handover.h: HandOver, which tells ThreadSanitizer about an order between threads that
// a library establishes out of its sight. oneTBB passes tasks to its workers and back inside
// libtbb.so, which is not instrumented. The caller of a parallel loop marks before(start)
// and, once the loop returns, after(finish); a HandOver(start, finish) held by each task
// states that everything before the loop happens before the task and the whole task before
// what follows the loop, and nothing about the order of two tasks. Outside ThreadSanitizer
// builds it is empty and costs nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVEL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KORVEL_THREAD_SANITIZER 1
#endif

#ifdef KORVEL_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace korvel::support {

// Acquires `start` on construction and releases `finish` on destruction.
class HandOver {
 public:
  HandOver(const void* start, const void* finish) : finish_(finish) { after(start); }
  ~HandOver() { before(finish_); }
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // What this thread did so far happens before a later after(token) on any thread.
  static void before([[maybe_unused]] const void* token) {
#ifdef KORVEL_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
  }
  // Everything before earlier before(token) calls happens before what this thread does next.
  static void after([[maybe_unused]] const void* token) {
#ifdef KORVEL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
  }

 private:
  const void* finish_;
};

}  // namespace korvel::support
