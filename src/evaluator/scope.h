// scope.h: Scope, the variables visible to one expression: names bound to values, ordered
// by name bytes, compared exactly. A flat sorted vector: binding copies the name once,
// lookups compare in place and never allocate. Nothing here fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace korvel::evaluator {

class Scope {
 public:
  Scope() = default;

  // Binds `name` to `value`, replacing an earlier binding of the same name.
  void set(std::string_view name, Value value);

  // The value bound to `name`, or null.
  const Value* get(std::string_view name) const noexcept;

  // The bound value itself, for rebinding a name in place (loops over elements bind the
  // same names again for every element); null when the name is not bound. The pointer
  // stays valid until the next set() of a new name.
  Value* slot(std::string_view name) noexcept;

  std::size_t size() const noexcept { return bindings_.size(); }
  void reserve(std::size_t n) { bindings_.reserve(n); }

 private:
  struct Binding {
    std::string name;
    Value value;
  };
  std::vector<Binding> bindings_;  // sorted by name bytes, names unique
};

}  // namespace korvel::evaluator
