// scope.cc: Scope lookups: a linear scan for the few bindings a node makes, binary search
// beyond that.
#include "evaluator/scope.h"

#include <algorithm>
#include <utility>

namespace korvel::evaluator {
namespace {

constexpr std::size_t kLinearScan = 8;

}  // namespace

void Scope::set(std::string_view name, Value value) {
  auto at = std::lower_bound(
      bindings_.begin(), bindings_.end(), name,
      [](const Binding& binding, std::string_view key) { return binding.name < key; });
  if (at != bindings_.end() && at->name == name) {
    at->value = std::move(value);
    return;
  }
  bindings_.insert(at, Binding{std::string(name), std::move(value)});
}

const Value* Scope::get(std::string_view name) const noexcept {
  if (bindings_.size() <= kLinearScan) {
    for (const Binding& binding : bindings_) {
      if (binding.name.size() == name.size() && binding.name == name) return &binding.value;
    }
    return nullptr;
  }
  auto at = std::lower_bound(
      bindings_.begin(), bindings_.end(), name,
      [](const Binding& binding, std::string_view key) { return binding.name < key; });
  return at != bindings_.end() && at->name == name ? &at->value : nullptr;
}

Value* Scope::slot(std::string_view name) noexcept {
  return const_cast<Value*>(std::as_const(*this).get(name));
}

}  // namespace korvel::evaluator
