// background_release.h: hands large objects that are no longer needed to one background
// thread, which destroys them, so a call can answer before its big inputs and intermediate
// results are torn down (freeing a hundred thousand records takes milliseconds). The queue
// is bounded: when the thread is behind, the caller destroys the object itself.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace korvel::support {

// Something whose destructor the background thread runs.
struct Releasable {
  virtual ~Releasable() = default;
};

// Queues `object` for destruction on the background thread, counting `bytes` against the
// queue's bound; destroys it here, at once, when the bound would be passed or the thread
// cannot run.
void release_object_in_background(std::unique_ptr<Releasable> object, std::size_t bytes);

// Moves `object` (an rvalue) into a Releasable and queues it as above.
template <typename T>
void release_in_background(T&& object, std::size_t bytes) {
  static_assert(!std::is_lvalue_reference_v<T>, "pass the object with std::move");
  struct Holder final : Releasable {
    explicit Holder(T&& moved) : held(std::move(moved)) {}
    T held;
  };
  release_object_in_background(std::make_unique<Holder>(std::move(object)), bytes);
}

// Waits until everything queued so far has been destroyed (for tests and orderly shutdown).
void wait_for_background_release();

}  // namespace korvel::support
