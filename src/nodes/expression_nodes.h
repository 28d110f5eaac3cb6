// expression_nodes.h: the executors of the node types that evaluate their expression text:
// Expr and Try once, Map, Filter, Reduce and Find once per element of port "array".
// Each evaluation gets its own evaluator with the node's whole gas budget; the text is
// parsed once per node (through the parse cache) and the tree shared by all elements and
// threads. Each executor takes, as `parsed`, the outcome of parsing the node's text when the
// caller holds it already (a prepared program's); null looks the text up. Map and Filter
// run on the process-wide thread pool from 500 elements on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nodes/nodes.h"

namespace korvel::nodes {

// Arrays of at least this many elements are mapped and filtered in parallel.
inline constexpr std::size_t kParallelThreshold = 500;

// The expression's value over every port value; errors carry the node's id.
Result<Value> execute_expr(const Node& node, const PortValues& ports, const Context& context,
                           std::uint64_t gas_budget,
                           const evaluator::ParseOutcome* parsed = nullptr);

// The expression's value, or on any failure port "fallback" (or null). Without an
// expression, port "value" or the fallback. Never fails.
Result<Value> execute_try(const Node& node, const PortValues& ports, const Context& context,
                          std::uint64_t gas_budget,
                          const evaluator::ParseOutcome* parsed = nullptr);

// The array of the expression's values per element (`item`, `index`, the ports but
// "array"); the first failing element's error ends the node.
Result<Value> execute_map(const Node& node, const PortValues& ports, const Context& context,
                          std::uint64_t gas_budget,
                          const evaluator::ParseOutcome* parsed = nullptr);
Result<Value> execute_map_sequential(const Node& node, const PortValues& ports,
                                     const Context& context, std::uint64_t gas_budget,
                                     const evaluator::ParseOutcome* parsed = nullptr);
Result<Value> execute_map_parallel(const Node& node, const PortValues& ports,
                                   const Context& context, std::uint64_t gas_budget,
                                   const evaluator::ParseOutcome* parsed = nullptr);

// The elements for which the expression (over `item`, `index`) is truthy, in order.
Result<Value> execute_filter(const Node& node, const PortValues& ports, const Context& context,
                             std::uint64_t gas_budget,
                             const evaluator::ParseOutcome* parsed = nullptr);
Result<Value> execute_filter_sequential(const Node& node, const PortValues& ports,
                                        const Context& context, std::uint64_t gas_budget,
                                        const evaluator::ParseOutcome* parsed = nullptr);
Result<Value> execute_filter_parallel(const Node& node, const PortValues& ports,
                                      const Context& context, std::uint64_t gas_budget,
                                      const evaluator::ParseOutcome* parsed = nullptr);

// The value accumulated over `acc`, `item`, `index`, starting at port "initial" (or null).
Result<Value> execute_reduce(const Node& node, const PortValues& ports, const Context& context,
                             std::uint64_t gas_budget,
                             const evaluator::ParseOutcome* parsed = nullptr);

// The first element for which the expression (over `item`, `index`) is truthy, or null.
Result<Value> execute_find(const Node& node, const PortValues& ports, const Context& context,
                           std::uint64_t gas_budget,
                           const evaluator::ParseOutcome* parsed = nullptr);

}  // namespace korvel::nodes
