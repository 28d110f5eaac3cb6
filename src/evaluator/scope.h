// scope.h: Scope, the variables visible to one expression: names bound to values, ordered
// by name bytes, compared exactly. A flat sorted vector: binding copies the name once,
// lookups compare in place and never allocate; a hinted lookup tries a remembered position
// first (loops evaluate one tree over scopes of one shape). The first few bindings live inside
// the Scope itself, so the scope of a node (a handful of names) takes no heap allocation.
// Nothing here fails.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "support/same_text.h"
#include "value/value.h"

namespace korvel::evaluator {

class Scope {
 public:
  Scope() = default;
  // Copies hold their own bindings (borrowed ones still refer to the same values).
  Scope(const Scope& other) { bindings_.assign(other.bindings_.begin(), other.bindings_.end()); }
  Scope& operator=(const Scope& other) {
    if (this != &other) bindings_.assign(other.bindings_.begin(), other.bindings_.end());
    return *this;
  }

  // Binds `name` to `value`, replacing an earlier binding of the same name.
  void set(std::string_view name, Value value);

  // The value bound to `name`, or null.
  const Value* get(std::string_view name) const noexcept;

  // get(), trying the binding at position `hint` first and leaving `hint` at the binding
  // found (relaxed: evaluations on several threads may share one hint).
  const Value* get(std::string_view name, std::atomic_ref<std::uint32_t> hint) const noexcept {
    const std::uint32_t at = hint.load(std::memory_order_relaxed);
    if (at < bindings_.size() && support::same_text(bindings_[at].name, name)) {
      return &bindings_[at].get();
    }
    return get_and_hint(name, hint);
  }

  // Binds `name` to `value` by reference, without copying it: the caller keeps `value`
  // alive and unchanged while the scope is in use (loops bind each element this way).
  void set_borrowed(std::string_view name, const Value& value);

  // The binding of `name`, for rebinding it in place (loops over elements bind the same
  // names again for every element); null when the name is not bound. Valid until the next
  // set() or set_borrowed() of a new name.
  Value* slot(std::string_view name) noexcept;
  const Value** borrowed_slot(std::string_view name) noexcept;

  std::size_t size() const noexcept { return bindings_.size(); }
  void reserve(std::size_t n) { bindings_.reserve(n); }

 private:
  struct Binding {
    std::string name;
    Value value;                      // the bound value, unless `borrowed` is set
    const Value* borrowed = nullptr;  // a value bound by reference
    const Value& get() const { return borrowed != nullptr ? *borrowed : value; }
  };
  Binding& bind(std::string_view name);
  const Value* get_and_hint(std::string_view name,
                            std::atomic_ref<std::uint32_t> hint) const noexcept;
  const Binding* find(std::string_view name) const noexcept;
  static constexpr std::size_t kInlineBindings = 6;
  alignas(Binding) std::byte inline_room_[kInlineBindings * sizeof(Binding)];
  // Hands out the inline room first, then memory from the heap (all of it given back when the
  // scope goes); a binding list that grows leaves its old room unused until then.
  std::pmr::monotonic_buffer_resource room_{inline_room_, sizeof inline_room_,
                                            std::pmr::new_delete_resource()};
  std::pmr::vector<Binding> bindings_{&room_};  // sorted by name bytes, names unique
};

}  // namespace korvel::evaluator
