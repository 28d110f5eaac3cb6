// scope.cc: Scope lookups: a linear scan for the few bindings a node makes, binary search
// beyond that.
#include "evaluator/scope.h"

#include <algorithm>
#include <utility>

namespace korvel::evaluator {
namespace {

// Bindings up to this count are found by comparing each name in turn; a scope of 9 or more
// bindings switches find() to binary search over the sorted list.
constexpr std::size_t kLinearScan = 8;

}  // namespace

// Returns the binding of `name`, adding one with a null Value and no borrow in its sorted place
// when absent; an existing binding comes back untouched for the caller to overwrite. An insert in
// the middle moves later bindings, so pointers from slot() or borrowed_slot() go stale.
Scope::Binding& Scope::bind(std::string_view name) {
  // Names bound in order (as loops bind theirs) go at the end without a search.
  if (bindings_.empty() || support::text_before(bindings_.back().name, name)) {
    // Only a name strictly after the last one takes this path; a repeat of the last name falls
    // through and is found below.
    return bindings_.emplace_back(Binding{std::string(name), Value(), nullptr});
  }
  auto at = std::lower_bound(bindings_.begin(), bindings_.end(), name,
                             [](const Binding& binding, std::string_view key) {
                               return support::text_before(binding.name, key);
                             });
  if (at != bindings_.end() && support::same_text(at->name, name)) return *at;
  return *bindings_.insert(at, Binding{std::string(name), Value(), nullptr});
}

void Scope::set(std::string_view name, Value value) {
  Binding& binding = bind(name);
  binding.value = std::move(value);
  // Cleared so get() reads the owned value rather than an earlier borrow.
  binding.borrowed = nullptr;
}

void Scope::set_borrowed(std::string_view name, const Value& value) {
  Binding& binding = bind(name);
  // The owned value is reset so it is released; get() now follows the pointer.
  binding.value = Value();
  binding.borrowed = &value;
}

const Scope::Binding* Scope::find(std::string_view name) const noexcept {
  if (bindings_.size() <= kLinearScan) {
    for (const Binding& binding : bindings_) {
      if (support::same_text(binding.name, name)) return &binding;
    }
    return nullptr;
  }
  auto at = std::lower_bound(bindings_.begin(), bindings_.end(), name,
                             [](const Binding& binding, std::string_view key) {
                               return support::text_before(binding.name, key);
                             });
  return at != bindings_.end() && support::same_text(at->name, name) ? &*at : nullptr;
}

const Value* Scope::get(std::string_view name) const noexcept {
  const Binding* binding = find(name);
  return binding != nullptr ? &binding->get() : nullptr;
}

const Value* Scope::get_and_hint(std::string_view name,
                                 std::atomic_ref<std::uint32_t> hint) const noexcept {
  const Binding* binding = find(name);
  if (binding == nullptr) return nullptr;
  // The position is the binding's offset in the vector, so the next hinted get() for this name
  // finds it with one compare.
  hint.store(static_cast<std::uint32_t>(binding - bindings_.data()), std::memory_order_relaxed);
  return &binding->get();
}

Value* Scope::slot(std::string_view name) noexcept {
  Binding* binding = const_cast<Binding*>(find(name));
  if (binding == nullptr) return nullptr;
  // Dropping any borrow makes a write through the returned pointer the value get() sees.
  binding->borrowed = nullptr;
  return &binding->value;
}

const Value** Scope::borrowed_slot(std::string_view name) noexcept {
  Binding* binding = const_cast<Binding*>(find(name));
  return binding != nullptr ? &binding->borrowed : nullptr;
}

}  // namespace korvel::evaluator
