// compare.cc: equality of values and the value order used by every sort. Equality answers
// at once for two values that share their storage, compares two shared parts once per walk,
// and its walk checks the run's limits:
// when they have been passed it stops (operator== then answers false and leaves the error
// to the run's next check; values_equal returns it).
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "value/limits.h"
#include "value/storage.h"
#include "value/value.h"

namespace korvel {
namespace {

using Kind = Value::Kind;

// Equality of two values of the same non-container kind.
bool scalar_equal(const Value& a, const Value& b) {
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return *a.as_bool() == *b.as_bool();
    case Kind::Decimal:
      return a.as_decimal()->compare(*b.as_decimal()) == 0;
    case Kind::String:
      return *a.as_str() == *b.as_str();
    case Kind::DateTime:
      return *a.as_datetime() == *b.as_datetime();
    case Kind::Array:
    case Kind::Object:
      break;
  }
  return false;
}

// One pair of containers being compared element by element.
struct EqualFrame {
  const Value* a = nullptr;
  const Value* b = nullptr;
  std::size_t next = 0;
};

// Whether the containers a and b are of the same kind and size.
bool same_shape(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  return *a.len() == *b.len();
}

// Whether a and b hold the same shared block (and so are equal without a look inside).
bool same_block(const Value& a, const Value& b) {
  const void* block = detail::ValueAccess::block(a);
  return block != nullptr && block == detail::ValueAccess::block(b);
}

// Pairs of containers (their blocks) already found equal during one long walk, so that
// values built from shared parts are compared once per pair of parts rather than once per
// path to them. Pairs are kept only after kAfterSteps finished containers, so that short
// walks never allocate.
class EqualPairs {
 public:
  void note(const Value& a, const Value& b) {
    if (++finished_ <= kAfterSteps) return;
    const void* x = detail::ValueAccess::block(a);
    const void* y = detail::ValueAccess::block(b);
    if (x != nullptr && y != nullptr) pairs_.insert({x, y});
  }
  bool known(const Value& a, const Value& b) const {
    if (pairs_.empty()) return false;
    return pairs_.contains({detail::ValueAccess::block(a), detail::ValueAccess::block(b)});
  }

 private:
  using Pair = std::pair<const void*, const void*>;
  struct PairHash {
    std::size_t operator()(const Pair& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  static constexpr std::size_t kAfterSteps = 1024;
  std::size_t finished_ = 0;
  std::unordered_set<Pair, PairHash> pairs_;
};

// Equality of a and b; `stopped` receives the run's error when its limits end the walk
// (the answer is then false).
bool equal_walk(const Value& a, const Value& b, Status& stopped) {
  if (a.kind() != b.kind()) return false;
  if (same_block(a, b)) return true;
  if (!a.is_array() && !a.is_object()) return scalar_equal(a, b);
  if (!same_shape(a, b)) return false;
  if (Status status = check_run_failed(); !status.ok()) {
    stopped = std::move(status);
    return false;
  }
  // Iterative walk: values built by expressions may nest deeper than the C++ stack allows.
  detail::WalkStack<EqualFrame> stack;
  WalkLimits limits;
  EqualPairs finished;
  stack.push({&a, &b, 0});
  while (!stack.empty()) {
    if (Status status = limits.step(); !status.ok()) {
      stopped = std::move(status);
      return false;
    }
    EqualFrame& frame = stack.top();
    const Value* x = nullptr;
    const Value* y = nullptr;
    if (frame.a->is_array()) {
      const ValueList& xs = *frame.a->as_array();
      if (frame.next == xs.size()) {
        finished.note(*frame.a, *frame.b);
        stack.pop();
        continue;
      }
      x = &xs[frame.next];
      y = &(*frame.b->as_array())[frame.next];
    } else {
      const ObjectEntries& xs = *frame.a->as_object();
      if (frame.next == xs.size()) {
        finished.note(*frame.a, *frame.b);
        stack.pop();
        continue;
      }
      const ObjectEntry& ex = xs[frame.next];
      const ObjectEntry& ey = (*frame.b->as_object())[frame.next];
      if (ex.first != ey.first) return false;
      x = &ex.second;
      y = &ey.second;
    }
    ++frame.next;
    if (x->kind() != y->kind()) return false;
    if (same_block(*x, *y)) continue;
    if (x->is_array() || x->is_object()) {
      if (!same_shape(*x, *y)) return false;
      if (finished.known(*x, *y)) continue;
      stack.push({x, y, 0});  // `frame` may be invalid from here on
    } else if (!scalar_equal(*x, *y)) {
      return false;
    }
  }
  return true;
}

// The text form of `v` as a view: a string's own bytes, or the text written into `scratch`.
std::string_view text_view(const Value& v, std::string& scratch) {
  if (std::optional<std::string_view> s = v.as_str()) return *s;
  scratch.clear();
  v.append_text(scratch);
  return scratch;
}

int sign_of(int n) {
  return (n > 0) - (n < 0);
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  Status stopped;
  return equal_walk(a, b, stopped);
}

Result<bool> values_equal(const Value& a, const Value& b) {
  Status stopped;
  const bool equal = equal_walk(a, b, stopped);
  RETURN_IF_ERROR(std::move(stopped));
  return equal;
}

int compare_values(const Value& a, const Value& b) {
  if (a.is_null()) return b.is_null() ? 0 : -1;
  if (b.is_null()) return 1;
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case Kind::Bool:
        return static_cast<int>(*a.as_bool()) - static_cast<int>(*b.as_bool());
      case Kind::Decimal:
        return a.as_decimal()->compare(*b.as_decimal());
      case Kind::String:
        return sign_of(a.as_str()->compare(*b.as_str()));
      case Kind::DateTime: {
        const DateTime& x = *a.as_datetime();
        const DateTime& y = *b.as_datetime();
        return x < y ? -1 : (y < x ? 1 : 0);
      }
      case Kind::Null:
      case Kind::Array:
      case Kind::Object:
        break;
    }
  }
  // Arrays, objects and mixed variants: byte-wise order of the text forms.
  thread_local std::string scratch_a;
  thread_local std::string scratch_b;
  const int order = sign_of(text_view(a, scratch_a).compare(text_view(b, scratch_b)));
  // Keep the per-thread buffers from holding on to the text of one huge value.
  constexpr std::size_t kKeep = 1 << 16;
  if (scratch_a.capacity() > kKeep) std::string().swap(scratch_a);
  if (scratch_b.capacity() > kKeep) std::string().swap(scratch_b);
  return order;
}

}  // namespace korvel
