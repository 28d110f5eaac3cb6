// uuid.cc: UUID version 7 layout, text form and the clock-and-OS-random generator.
#include "support/uuid.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace korvel::support {
namespace {

// Fills `out` from the kernel's random source; false when it cannot.
bool os_random(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == ENOSYS) {
      break;  // a kernel without getrandom: read the device instead
    } else {
      return false;
    }
  }
  if (done == size) return true;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (done < size) {
    const ssize_t n = read(fd, out + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  close(fd);
  return done == size;
}

// Bumped in a forked child, so that it never hands out the bytes its parent will also use.
std::atomic<std::uint64_t> fork_generation{0};

void after_fork_in_child() {
  fork_generation.fetch_add(1, std::memory_order_relaxed);
}

// Kernel random bytes drawn a block at a time, so that most ids cost no system call. Each
// thread keeps its own block; bytes are used once.
class RandomPool {
 public:
  bool take(std::uint8_t* out, std::size_t size) {
    std::uint64_t generation = fork_generation.load(std::memory_order_relaxed);
    if (generation != generation_) {
      used_ = kBlock;  // bytes copied from the parent are never used
      generation_ = generation;
    }
    if (kBlock - used_ < size) {
      if (!os_random(block_, kBlock)) return false;
      used_ = 0;
    }
    std::memcpy(out, block_ + used_, size);
    std::memset(block_ + used_, 0, size);
    used_ += size;
    return true;
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  std::uint8_t block_[kBlock];
  std::size_t used_ = kBlock;
  std::uint64_t generation_ = 0;
};

bool pooled_random(std::uint8_t* out, std::size_t size) {
  static const bool registered = pthread_atfork(nullptr, nullptr, after_fork_in_child) == 0;
  if (!registered) return os_random(out, size);
  thread_local RandomPool pool;
  return pool.take(out, size);
}

}  // namespace

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(36);
  append_to(out);
  return out;
}

void Uuid::append_to(std::string& out) const {
  // Each byte's two hex digits, for writing a byte in one copy.
  static constexpr auto kHexPairs = [] {
    constexpr char kHex[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
      pairs[2 * i] = kHex[i >> 4];
      pairs[2 * i + 1] = kHex[i & 0x0F];
    }
    return pairs;
  }();
  char text[36];
  std::size_t at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
    std::memcpy(text + at, &kHexPairs[2 * std::size_t{bytes[i]}], 2);
    at += 2;
  }
  out.append(text, sizeof text);
}

Uuid uuid_v7(std::int64_t unix_millis, const std::array<std::uint8_t, 10>& random) {
  const auto millis = static_cast<std::uint64_t>(unix_millis);
  Uuid uuid;
  for (int i = 0; i < 6; ++i)
    uuid.bytes[i] = static_cast<std::uint8_t>(millis >> (40 - 8 * i));
  uuid.bytes[6] = static_cast<std::uint8_t>(0x70 | (random[0] & 0x0F));
  uuid.bytes[7] = random[1];
  uuid.bytes[8] = static_cast<std::uint8_t>(0x80 | (random[2] & 0x3F));
  for (int i = 3; i < 10; ++i)
    uuid.bytes[6 + i] = random[i];
  return uuid;
}

std::optional<Uuid> uuid_v7_now() {
  std::array<std::uint8_t, 10> random{};
  if (!pooled_random(random.data(), random.size())) return std::nullopt;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return uuid_v7(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), random);
}

}  // namespace korvel::support
