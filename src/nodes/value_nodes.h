// value_nodes.h: the executors whose value follows from the node's data and port values
// alone: InputRef, Const, Output, IfElse, Coalesce, Match, ObjectBuilder, ArrayBuilder and
// Lambda. None evaluates expressions, spends gas or reads the context; only InputRef, Const
// and Output can fail.
#pragma once

#include "nodes/nodes.h"

namespace korvel::nodes {

Result<Value> execute_input_ref(const Node& node, const ObjectMap& inputs);
Result<Value> execute_const(const Node& node);
Result<Value> execute_output(const Node& node, const PortValues& ports);
Value execute_if_else(const Node& node, const PortValues& ports);
Value execute_coalesce(const Node& node, const PortValues& ports);
Value execute_match(const Node& node, const PortValues& ports);
Value execute_object_builder(const Node& node, const PortValues& ports);
Value execute_array_builder(const Node& node, const PortValues& ports);
Value execute_lambda(const Node& node, const PortValues& ports);

}  // namespace korvel::nodes
