// background_release.cc: one lazily started, detached thread and a bounded queue. The thread
// and its queue are never destroyed, so process exit does not wait for it or join it; what is
// still queued then is left to the operating system.
#include "support/background_release.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace korvel::support {
namespace {

// The most bytes and objects waiting at once; beyond them callers free their own.
constexpr std::size_t kMaxQueuedBytes = std::size_t{512} << 20;
constexpr std::size_t kMaxQueuedObjects = 64;

struct Item {
  std::unique_ptr<Releasable> object;
  std::size_t bytes;
};

class Releaser {
 public:
  // False when the object was not taken (queue full, or no thread).
  bool push(std::unique_ptr<Releasable>& object, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    if (!started_ && !start()) return false;
    if (queue_.size() >= kMaxQueuedObjects || bytes > kMaxQueuedBytes - queued_bytes_) {
      return false;
    }
    queued_bytes_ += bytes;
    queue_.push_back(Item{std::move(object), bytes});
    lock.unlock();
    work_.notify_one();
    return true;
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  // Starts the thread; called with the lock held.
  bool start() {
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    started_ = true;
    return true;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return !queue_.empty(); });
      Item item = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      item.object.reset();
      lock.lock();
      queued_bytes_ -= item.bytes;
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Item> queue_;
  std::size_t queued_bytes_ = 0;
  bool started_ = false;
  bool busy_ = false;
};

Releaser& releaser() {
  static Releaser* const instance = new Releaser();  // never destroyed: see above
  return *instance;
}

}  // namespace

void release_object_in_background(std::unique_ptr<Releasable> object, std::size_t bytes) {
  if (!object) return;
  try {
    if (releaser().push(object, bytes)) return;
  } catch (const std::bad_alloc&) {
    // No room to queue it: destroy it here.
  }
  object.reset();
}

void wait_for_background_release() {
  releaser().wait_idle();
}

}  // namespace korvel::support
