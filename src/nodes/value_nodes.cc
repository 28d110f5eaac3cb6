// value_nodes.cc: the value node executors.
#include "nodes/value_nodes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "program/ports.h"
#include "value/sort.h"

namespace korvel::nodes {
namespace {

// Executors whose result comes only from the node's data and its port values, plus a helper that
// reads an absent port as null. InputRef, Const and Output return a Result and fail with a runtime
// error when their required data, input or port is absent. The others always produce a Value and
// fall back to null for a missing port or config. ObjectBuilder's merge and ArrayBuilder's tie
// order both rely on ports arriving sorted by name.
Value port_or_null(const PortValues& ports, std::string_view name) {
  const Value* value = find_port(ports, name);
  return value ? *value : Value();
}

}  // namespace

// Program inputs are an ObjectMap like ports, so find_port looks them up by name too. Missing
// input_name is an InternalError, while a missing input is UndefinedVariable; both carry the node
// id.
Result<Value> execute_input_ref(const Node& node, const ObjectMap& inputs) {
  if (!node.data.input_name) {
    return Error::runtime_at_node(RuntimeErrorKind::InternalError, "InputRef missing input_name",
                                  node.id);
  }
  const std::string& name = *node.data.input_name;
  if (const Value* input = find_port(inputs, name)) return *input;
  return Error::runtime_at_node(RuntimeErrorKind::UndefinedVariable,
                                "Input '" + name + "' not found", node.id);
}

Result<Value> execute_const(const Node& node) {
  if (!node.data.value) {
    return Error::runtime_at_node(RuntimeErrorKind::InternalError, "Const missing value", node.id);
  }
  return *node.data.value;
}

Result<Value> execute_output(const Node&, const PortValues& ports) {
  if (const Value* value = find_port(ports, port::kValue)) return *value;
  // Unlike the InputRef and Const errors, this one carries no node id.
  return Error::runtime(RuntimeErrorKind::InternalError, "Output missing 'value' input");
}

Value execute_if_else(const Node&, const PortValues& ports) {
  const Value* condition = find_port(ports, port::kCondition);
  // An absent condition counts as false, so the else port is chosen.
  bool truthy = condition != nullptr && condition->is_truthy();
  return port_or_null(ports, truthy ? port::kThen : port::kElse);
}

Value execute_coalesce(const Node&, const PortValues& ports) {
  // "value0", "value1", ... until the first index without a port.
  std::string name(port::kValue);
  // The scan stops at the first missing index. With value0 null and value1 equal to 3 the result
  // is 3, but with value1 missing a later value2 is never read. Each pass truncates the name back
  // to the kValue prefix before appending the index.
  for (std::size_t i = 0;; ++i) {
    name.resize(port::kValue.size());
    name += std::to_string(i);
    const Value* value = find_port(ports, name);
    if (value == nullptr) return Value();
    if (!value->is_null()) return *value;
  }
}

Value execute_match(const Node& node, const PortValues& ports) {
  // A config holding any other NodeConfig alternative gives null, just like no config.
  const auto* config = node.data.config ? std::get_if<MatchConfig>(&*node.data.config) : nullptr;
  if (config == nullptr) return Value();
  Value subject = port_or_null(ports, port::kValue);
  // Cases are compared in order and the first equal pattern wins, so a repeated pattern's later
  // cases are unreachable.
  for (const MatchCase& match_case : config->cases) {
    if (match_case.pattern == subject) return match_case.value;
  }
  return config->default_value ? *config->default_value : Value();
}

Value execute_object_builder(const Node& node, const PortValues& ports) {
  const Value* template_value = node.data.template_value ? &*node.data.template_value : nullptr;
  const ObjectEntries* fields = template_value ? template_value->as_object() : nullptr;
  // A missing, non-object or empty template gives an object of the ports alone.
  if (fields == nullptr || fields->empty()) return Value::object(ports);
  // Both maps are sorted by key: merge them, a port replacing a template field.
  ObjectMap merged;
  merged.reserve(fields->size() + ports.size());
  auto field = fields->begin();
  auto port = ports.begin();
  while (field != fields->end() || port != ports.end()) {
    // For example, template {a:1, b:2} with ports {b:9, c:3} gives {a:1, b:9, c:3}: on an equal
    // key the template field is skipped and the port kept.
    if (port == ports.end() || (field != fields->end() && field->first < port->first)) {
      merged.push_back(*field++);
    } else {
      if (field != fields->end() && field->first == port->first) ++field;
      merged.push_back(*port++);
    }
  }
  return Value::object(std::move(merged));
}

Value execute_array_builder(const Node&, const PortValues& ports) {
  // Ports come in ascending name order; a stable sort by index keeps that order for ties.
  std::vector<std::pair<std::size_t, const Value*>> indexed;
  for (const auto& [name, value] : ports) {
    // Names for which array_builder_index gives nothing are dropped. Two names with the same index
    // both stay, in name order.
    if (auto index = array_builder_index(name)) indexed.emplace_back(*index, &value);
  }
  std::stable_sort(indexed.begin(), indexed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ValueList items;
  items.reserve(indexed.size());
  for (const auto& entry : indexed)
    items.push_back(*entry.second);
  return Value::array(std::move(items));
}

Value execute_lambda(const Node&, const PortValues& ports) {
  // Lambda only passes its value port on, or null when it is absent.
  return port_or_null(ports, port::kValue);
}

}  // namespace korvel::nodes
