// nodes.h: execute_node, the one dispatcher from a node's type to its executor.
// Reads the node, its port values, the program inputs and the context; returns the node's
// value or an Error. Adds nothing of its own: no gas, timing, trace or node id (the run does).
#pragma once

#include <cstdint>
#include <string_view>

#include "context/context.h"
#include "error/result.h"
#include "program/ports.h"  // the port names executors read
#include "program/records.h"
#include "value/value.h"

namespace korvel::nodes {

// The values that arrived at a node's input ports, ordered by port name.
using PortValues = ObjectMap;

// The value at port `name` (one of the names in program/ports.h), or null when the port
// received none.
const Value* find_port(const PortValues& ports, std::string_view name);

Result<Value> execute_node(const Node& node, const PortValues& ports, const ObjectMap& inputs,
                           const Context& context, std::uint64_t gas_budget);

}  // namespace korvel::nodes
