// The background releaser destroys what it is given, on its own thread, and a full queue
// makes the caller destroy the object at once.
#include "support/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace korvel::support {
namespace {

// Counts its destructions and notes the thread that ran the last one.
struct Tracked {
  std::atomic<int>* destroyed;
  std::atomic<std::thread::id>* destroyed_on;
  explicit Tracked(std::atomic<int>* count, std::atomic<std::thread::id>* thread)
      : destroyed(count), destroyed_on(thread) {}
  Tracked(Tracked&& other) noexcept : destroyed(other.destroyed), destroyed_on(other.destroyed_on) {
    other.destroyed = nullptr;
  }
  ~Tracked() {
    if (destroyed == nullptr) return;
    destroyed_on->store(std::this_thread::get_id());
    destroyed->fetch_add(1);
  }
};

TEST(BackgroundReleaseTest, DestroysEveryObjectOnItsOwnThread) {
  std::atomic<int> destroyed{0};
  std::atomic<std::thread::id> destroyed_on{};
  for (int i = 0; i < 10; ++i)
    release_in_background(Tracked(&destroyed, &destroyed_on), 1);
  wait_for_background_release();
  EXPECT_EQ(destroyed.load(), 10);
  EXPECT_NE(destroyed_on.load(), std::this_thread::get_id());
}

TEST(BackgroundReleaseTest, ObjectsBeyondTheByteBoundAreDestroyedByTheCaller) {
  std::atomic<int> destroyed{0};
  std::atomic<std::thread::id> destroyed_on{};
  release_in_background(Tracked(&destroyed, &destroyed_on), std::size_t{1} << 40);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(destroyed_on.load(), std::this_thread::get_id());
}

TEST(BackgroundReleaseTest, ContainersOfSharedPartsAreReleasedWhileTheCallerKeepsCopies) {
  std::vector<std::vector<int>> parts(100, std::vector<int>(1000, 7));
  std::vector<std::vector<int>> copy = parts;
  release_in_background(std::move(parts), 100 * 1000 * sizeof(int));
  wait_for_background_release();
  EXPECT_EQ(copy[99][999], 7);
}

}  // namespace
}  // namespace korvel::support
