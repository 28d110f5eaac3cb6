// dispatch.cc: execute_node, one switch over NodeType.
#include <algorithm>

#include "nodes/expression_nodes.h"
#include "nodes/nodes.h"
#include "nodes/reshape_nodes.h"
#include "nodes/value_nodes.h"
#include "support/same_text.h"

namespace korvel::nodes {

// Up to eight ports are scanned in order with same_text; beyond that the binary search assumes
// `ports` is sorted by plain string_view ordering and matches with ==.
const Value* find_port(const PortValues& ports, std::string_view name) {
  // A node has a few ports: comparing names in place beats a search's library compares.
  constexpr std::size_t kLinearScan = 8;
  if (ports.size() <= kLinearScan) {
    for (const ObjectEntry& entry : ports) {
      if (support::same_text(entry.first, name)) return &entry.second;
    }
    return nullptr;
  }
  auto found = std::lower_bound(ports.begin(), ports.end(), name,
                                [](const ObjectEntry& entry, std::string_view key) {
                                  return std::string_view(entry.first) < key;
                                });
  return found != ports.end() && found->first == name ? &found->second : nullptr;
}

namespace {

// The node types whose executor evaluates the node's expression text.
bool evaluates_expression(NodeType type) {
  // These six types are the ones execute_node hands a gas budget and a parse outcome, and the only
  // ones parse_expressions parses ahead.
  switch (type) {
    case NodeType::Expr:
    case NodeType::Try:
    case NodeType::Map:
    case NodeType::Filter:
    case NodeType::Reduce:
    case NodeType::Find:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns one entry per node at the node's own index, so a caller can pass parsed[i] along with
// nodes[i]; entries of nodes that evaluate no expression, or have no text, stay
// default-constructed.
ParsedExpressions parse_expressions(std::span<const Node> nodes) {
  ParsedExpressions parsed(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (evaluates_expression(nodes[i].type) && nodes[i].data.expression) {
      // A failed parse is stored as well; the executor returns its error when the node runs, and
      // Try turns it into the fallback.
      parsed[i] = evaluator::parse_cached(*nodes[i].data.expression);
    }
  }
  return parsed;
}

Result<Value> execute_node(const Node& node, const PortValues& ports, const ObjectMap& inputs,
                           const Context& context, std::uint64_t gas_budget,
                           const evaluator::ParseOutcome* parsed) {
  // Only the expression executors receive the context, gas budget and `parsed`; InputRef reads the
  // run's inputs, Const only its node, and the rest their node and ports.
  switch (node.type) {
    case NodeType::InputRef:
      return execute_input_ref(node, inputs);
    case NodeType::Const:
      return execute_const(node);
    case NodeType::Output:
      return execute_output(node, ports);
    case NodeType::IfElse:
      return execute_if_else(node, ports);
    case NodeType::Coalesce:
      return execute_coalesce(node, ports);
    case NodeType::Match:
      return execute_match(node, ports);
    case NodeType::ObjectBuilder:
      return execute_object_builder(node, ports);
    case NodeType::ArrayBuilder:
      return execute_array_builder(node, ports);
    case NodeType::Lambda:
      return execute_lambda(node, ports);
    case NodeType::Expr:
      return execute_expr(node, ports, context, gas_budget, parsed);
    case NodeType::Map:
      return execute_map(node, ports, context, gas_budget, parsed);
    case NodeType::Filter:
      return execute_filter(node, ports, context, gas_budget, parsed);
    case NodeType::Reduce:
      return execute_reduce(node, ports, context, gas_budget, parsed);
    case NodeType::Find:
      return execute_find(node, ports, context, gas_budget, parsed);
    case NodeType::Try:
      return execute_try(node, ports, context, gas_budget, parsed);
    case NodeType::SortBy:
      return execute_sort_by(node, ports);
    case NodeType::GroupBy:
      return execute_group_by(node, ports);
    case NodeType::Join:
      return execute_join(node, ports);
    case NodeType::Flatten:
      return execute_flatten(node, ports);
  }
  // Reached only when node.type holds a value outside the listed enumerators, since the switch has
  // no default.
  return Error::runtime(RuntimeErrorKind::InternalError, "Unknown node type");
}

}  // namespace korvel::nodes
