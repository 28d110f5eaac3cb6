// nodes.h: execute_node, the one dispatcher from a node's type to its executor.
// Reads the node, its port values, the program inputs and the context; returns the node's
// value or an Error. Adds nothing of its own: no gas, timing, trace or node id (the run does).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "error/result.h"
#include "evaluator/parse_cache.h"
#include "program/ports.h"  // the port names executors read
#include "program/records.h"
#include "value/value.h"

namespace korvel::nodes {

// The values that arrived at a node's input ports, ordered by port name.
using PortValues = ObjectMap;

// The value at port `name` (one of the names in program/ports.h), or null when the port
// received none.
const Value* find_port(const PortValues& ports, std::string_view name);

// The parse outcome of the expression text of each node that evaluates one (Expr, Try, Map,
// Filter, Reduce, Find), by node position; null for the other nodes. A prepared program
// parses them once, so that its runs do not look the texts up again.
using ParsedExpressions = std::vector<std::shared_ptr<const evaluator::ParseOutcome>>;
ParsedExpressions parse_expressions(std::span<const Node> nodes);

// `parsed` is the node's entry of parse_expressions, when the caller holds one.
Result<Value> execute_node(const Node& node, const PortValues& ports, const ObjectMap& inputs,
                           const Context& context, std::uint64_t gas_budget,
                           const evaluator::ParseOutcome* parsed = nullptr);

}  // namespace korvel::nodes
