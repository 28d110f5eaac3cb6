// reshape_nodes.h: the executors that reorganise arrays without evaluating expressions:
// SortBy, GroupBy, Join and Flatten. They read their node data keys and ports, call the
// shared reshaping functions of builtins/reshape.h and use neither the context nor gas.
// Absent or mistyped inputs give neutral results; only the run's limits stop them.
#pragma once

#include "nodes/nodes.h"

namespace korvel::nodes {

Result<Value> execute_sort_by(const Node& node, const PortValues& ports);
Result<Value> execute_group_by(const Node& node, const PortValues& ports);
Result<Value> execute_join(const Node& node, const PortValues& ports);
Result<Value> execute_flatten(const Node& node, const PortValues& ports);

}  // namespace korvel::nodes
