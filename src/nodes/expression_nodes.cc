// expression_nodes.cc: Expr, Try, Map, Filter, Reduce and Find.
// A loop binds its names once and rebinds `item`, `index` (and `acc`) in place for every
// element, which is the same scope as a fresh one per element (`index` only when the
// expression mentions it: nothing else can read it). The parallel forms share one
// error slot: a flag read before each element and a mutex-guarded first-error store.
// Every loop checks the run's limits between elements; the tasks of the parallel forms
// install the run's limits on their worker threads, and an allocation failure in any of
// them is the run's Memory error.
#include "nodes/expression_nodes.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "evaluator/evaluator.h"
#include "evaluator/parse_cache.h"
#include "value/limits.h"
#include "value/parallel.h"

namespace korvel::nodes {
namespace {

using evaluator::Evaluator;
using evaluator::ParseOutcome;
using evaluator::Scope;

// Elements handed to one task at least; keeps the per-task scope setup small beside the work.
constexpr std::size_t kParallelGrain = 64;

Error missing_expression(const Node& node, std::string_view type_name) {
  return Error::runtime_at_node(RuntimeErrorKind::InternalError,
                                std::string(type_name) + " missing expression", node.id);
}

// The elements of port "array": empty when the port is absent or not an array.
std::span<const Value> elements_of(const PortValues& ports) {
  const Value* array = find_port(ports, port::kArray);
  if (array == nullptr) return {};
  const ValueList* items = array->as_array();
  if (items == nullptr) return {};
  return *items;
}

// The parsed expression of a node, parsed once for all its evaluations: `parsed` when the
// caller holds the outcome of parsing `text`, else looked up in the parse cache.
class Expression {
 public:
  Expression(std::string_view text, const ParseOutcome* parsed)
      : looked_up_(parsed == nullptr ? evaluator::parse_cached(text) : nullptr),
        parsed_(parsed != nullptr ? parsed : looked_up_.get()),
        reads_index_(parsed_->ok() && parsed_->value().mentions_index()) {}

  // Whether the expression may read `index` (false: the loop need not bind it).
  bool reads_index() const { return reads_index_; }

  // The expression as two variables joined by an operator (`acc + item`), if it is one.
  std::optional<evaluator::VariablePair> variable_pair() const {
    return parsed_->ok() ? evaluator::variable_pair(parsed_->value()) : std::nullopt;
  }

  Result<Value> evaluate(const Context& context, const Scope& scope,
                         std::uint64_t gas_budget) const {
    if (!parsed_->ok()) return parsed_->error();
    Evaluator evaluator = Evaluator::with_scope(context, scope, gas_budget);
    return evaluator::evaluate_parsed(evaluator, parsed_->value());
  }

 private:
  std::shared_ptr<const ParseOutcome> looked_up_;  // null when the caller gave the outcome
  const ParseOutcome* parsed_;
  bool reads_index_;
};

Scope scope_of_ports(const PortValues& ports) {
  Scope scope;
  scope.reserve(ports.size());
  for (const auto& [name, value] : ports)
    scope.set(name, value);
  return scope;
}

// The scope of one element: `item` and `index` (for Map then every port but "array"), with
// slots to rebind them per element. `item` is bound by reference to the element, which the
// node's input keeps alive. A slot is null when a port of the same name replaced the
// element binding, and the `index` slot also when the expression never reads it.
struct ElementScope {
  Scope scope;
  const Value** item = nullptr;
  Value* index = nullptr;

  ElementScope(const PortValues* ports, const Expression& expression, bool with_acc = false) {
    static const Value null;
    scope.reserve(3 + (ports != nullptr ? ports->size() : 0));
    // In name order, so each binding goes at the end of the sorted list.
    if (with_acc) scope.set("acc", Value());
    scope.set("index", Value());
    scope.set_borrowed("item", null);
    bool item_bound_by_port = false;
    bool index_bound_by_port = false;
    if (ports != nullptr) {
      for (const auto& [name, value] : *ports) {
        if (name == port::kArray) continue;
        scope.set(name, value);
        item_bound_by_port |= name == "item";
        index_bound_by_port |= name == "index";
      }
    }
    item = item_bound_by_port ? nullptr : scope.borrowed_slot("item");
    index = index_bound_by_port || !expression.reads_index() ? nullptr : scope.slot("index");
  }

  void bind(const Value& element, std::size_t position) {
    if (item != nullptr) *item = &element;
    if (index != nullptr) *index = Value::integer(static_cast<std::int64_t>(position));
  }
};

// Runs `body(scope, position)` for every element on the thread pool; each range builds its
// own ElementScope once. Fails with the first error.
template <typename Body>
Status for_each_parallel(std::span<const Value> elements, const PortValues* ports,
                         const Expression& expression, const Body& body) {
  return for_ranges_in_parallel(
      elements.size(), kParallelGrain,
      [&](std::size_t begin, std::size_t end, const FirstError& first) -> Status {
        ElementScope scope(ports, expression);
        ElementLimits element_limits;
        for (std::size_t i = begin; i != end; ++i) {
          if (first.failed()) return {};
          RETURN_IF_ERROR(element_limits.step());
          scope.bind(elements[i], i);
          if (auto error = body(scope.scope, i)) return std::move(*error);
        }
        return {};
      });
}

Result<const std::string*> expression_of(const Node& node, std::string_view type_name) {
  if (!node.data.expression) return missing_expression(node, type_name);
  return &*node.data.expression;
}

}  // namespace

Result<Value> execute_expr(const Node& node, const PortValues& ports, const Context& context,
                           std::uint64_t gas_budget, const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Expr"));
  const Scope scope = scope_of_ports(ports);
  const Expression expression(*text, parsed);
  Result<Value> value = expression.evaluate(context, scope, gas_budget);
  if (!value.ok()) return value.error().with_node_id(node.id);
  return std::move(value).value();
}

Result<Value> execute_try(const Node& node, const PortValues& ports, const Context& context,
                          std::uint64_t gas_budget, const ParseOutcome* parsed) {
  const Value* fallback_port = find_port(ports, port::kFallback);
  Value fallback = fallback_port != nullptr ? *fallback_port : Value();
  if (!node.data.expression) {
    const Value* value = find_port(ports, port::kValue);
    return value != nullptr ? *value : fallback;
  }
  const Scope scope = scope_of_ports(ports);
  const Expression expression(*node.data.expression, parsed);
  Result<Value> value = expression.evaluate(context, scope, gas_budget);
  if (!value.ok()) return fallback;  // every failure gives the fallback
  return std::move(value).value();
}

Result<Value> execute_map(const Node& node, const PortValues& ports, const Context& context,
                          std::uint64_t gas_budget, const ParseOutcome* parsed) {
  if (!node.data.expression) return missing_expression(node, "Map");
  if (elements_of(ports).size() >= kParallelThreshold) {
    return execute_map_parallel(node, ports, context, gas_budget, parsed);
  }
  return execute_map_sequential(node, ports, context, gas_budget, parsed);
}

Result<Value> execute_map_sequential(const Node& node, const PortValues& ports,
                                     const Context& context, std::uint64_t gas_budget,
                                     const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Map"));
  const std::span<const Value> elements = elements_of(ports);
  if (elements.empty()) return Value::empty_array();
  const Expression expression(*text, parsed);
  ElementScope scope(&ports, expression);
  ValueList results;
  results.reserve(elements.size());
  ElementLimits limits;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    RETURN_IF_ERROR(limits.step());
    scope.bind(elements[i], i);
    ASSIGN_OR_RETURN(Value value, expression.evaluate(context, scope.scope, gas_budget));
    results.push_back(std::move(value));
  }
  return Value::array(std::move(results));
}

Result<Value> execute_map_parallel(const Node& node, const PortValues& ports,
                                   const Context& context, std::uint64_t gas_budget,
                                   const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Map"));
  const std::span<const Value> elements = elements_of(ports);
  if (elements.empty()) return Value::empty_array();
  const Expression expression(*text, parsed);
  ValueList results(elements.size());
  RETURN_IF_ERROR(for_each_parallel(
      elements, &ports, expression, [&](const Scope& scope, std::size_t i) -> std::optional<Error> {
        Result<Value> value = expression.evaluate(context, scope, gas_budget);
        if (!value.ok()) return value.error();
        results[i] = std::move(value).value();
        return std::nullopt;
      }));
  return Value::array(std::move(results));
}

Result<Value> execute_filter(const Node& node, const PortValues& ports, const Context& context,
                             std::uint64_t gas_budget, const ParseOutcome* parsed) {
  if (!node.data.expression) return missing_expression(node, "Filter");
  if (elements_of(ports).size() >= kParallelThreshold) {
    return execute_filter_parallel(node, ports, context, gas_budget, parsed);
  }
  return execute_filter_sequential(node, ports, context, gas_budget, parsed);
}

Result<Value> execute_filter_sequential(const Node& node, const PortValues& ports,
                                        const Context& context, std::uint64_t gas_budget,
                                        const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Filter"));
  const std::span<const Value> elements = elements_of(ports);
  if (elements.empty()) return Value::empty_array();
  const Expression expression(*text, parsed);
  ElementScope scope(nullptr, expression);
  ValueList chosen;
  ElementLimits limits;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    RETURN_IF_ERROR(limits.step());
    scope.bind(elements[i], i);
    ASSIGN_OR_RETURN(Value value, expression.evaluate(context, scope.scope, gas_budget));
    if (value.is_truthy()) chosen.push_back(elements[i]);
  }
  return Value::array(std::move(chosen));
}

Result<Value> execute_filter_parallel(const Node& node, const PortValues& ports,
                                      const Context& context, std::uint64_t gas_budget,
                                      const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Filter"));
  const std::span<const Value> elements = elements_of(ports);
  if (elements.empty()) return Value::empty_array();
  const Expression expression(*text, parsed);
  std::vector<unsigned char> keep(elements.size(), 0);
  RETURN_IF_ERROR(for_each_parallel(elements, nullptr, expression,
                                    [&](const Scope& scope, std::size_t i) -> std::optional<Error> {
                                      Result<Value> value =
                                          expression.evaluate(context, scope, gas_budget);
                                      if (!value.ok()) return value.error();
                                      keep[i] = value->is_truthy() ? 1 : 0;
                                      return std::nullopt;
                                    }));
  ValueList chosen;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (keep[i] != 0) chosen.push_back(elements[i]);
  }
  return Value::array(std::move(chosen));
}

namespace {

// A Reduce whose expression joins the accumulator and the element by one operator, such as
// the running sum `acc + item`, when the budget covers its gas: the operator is applied to
// the two values directly, which is what evaluating the expression does with them bound (the
// same operations in the same order, the same errors). True when `pair` is such a join, with
// `acc_first` telling the order of its operands.
bool folds_directly(const evaluator::VariablePair& pair, std::uint64_t gas_budget,
                    bool& acc_first) {
  if (gas_budget < evaluator::kVariablePairGas) return false;
  acc_first = pair.left == "acc" && pair.right == "item";
  return acc_first || (pair.left == "item" && pair.right == "acc");
}

Result<Value> fold_directly(const evaluator::VariablePair& pair, bool acc_first, Value acc,
                            std::span<const Value> elements) {
  ElementLimits limits;
  for (const Value& element : elements) {
    RETURN_IF_ERROR(limits.step());
    ASSIGN_OR_RETURN(acc, acc_first ? evaluator::apply_binary(pair.op, acc, element)
                                    : evaluator::apply_binary(pair.op, element, acc));
  }
  return acc;
}

}  // namespace

Result<Value> execute_reduce(const Node& node, const PortValues& ports, const Context& context,
                             std::uint64_t gas_budget, const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Reduce"));
  const Value* initial = find_port(ports, port::kInitial);
  Value acc = initial != nullptr ? *initial : Value();
  const std::span<const Value> elements = elements_of(ports);
  if (elements.empty()) return acc;
  const Expression expression(*text, parsed);
  bool acc_first = false;
  if (const std::optional<evaluator::VariablePair> pair = expression.variable_pair();
      pair && folds_directly(*pair, gas_budget, acc_first)) {
    return fold_directly(*pair, acc_first, std::move(acc), elements);
  }
  ElementScope scope(nullptr, expression, /*with_acc=*/true);
  // The accumulator lives in its binding; each result replaces it there.
  Value* acc_slot = scope.scope.slot("acc");
  *acc_slot = std::move(acc);
  ElementLimits limits;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    RETURN_IF_ERROR(limits.step());
    scope.bind(elements[i], i);
    Result<Value> next = expression.evaluate(context, scope.scope, gas_budget);
    if (!next.ok()) return std::move(next).take_error();
    *acc_slot = std::move(next).value();
  }
  return std::move(*acc_slot);
}

Result<Value> execute_find(const Node& node, const PortValues& ports, const Context& context,
                           std::uint64_t gas_budget, const ParseOutcome* parsed) {
  ASSIGN_OR_RETURN(const std::string* text, expression_of(node, "Find"));
  const std::span<const Value> elements = elements_of(ports);
  if (elements.empty()) return Value();
  const Expression expression(*text, parsed);
  ElementScope scope(nullptr, expression);
  ElementLimits limits;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    RETURN_IF_ERROR(limits.step());
    scope.bind(elements[i], i);
    ASSIGN_OR_RETURN(Value value, expression.evaluate(context, scope.scope, gas_budget));
    if (value.is_truthy()) return elements[i];
  }
  return Value();
}

}  // namespace korvel::nodes
