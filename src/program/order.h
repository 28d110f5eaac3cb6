// order.h: the order in which a program's nodes run (Kahn's algorithm with a first-in
// first-out queue) and the look-ups a run makes per node. Pure reads of the program. On a
// program that validation would reject for a repeated node id or an edge to an unknown node,
// the ordering functions report that as a validation Error rather than guess.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "program/index.h"
#include "program/records.h"

namespace korvel {

// Node positions (into program.nodes) in run order: every node after the sources of all of
// its incoming edges. The nodes without incoming edges start the queue in document order;
// after that a node joins the back of the queue when its last incoming edge is removed,
// successors taken in the document order of the edges. Fails with CycleDetected "Cannot
// topologically sort: cycle detected" when some node is never ready.
Result<std::vector<std::size_t>> topological_order(const Program& program,
                                                   const ProgramIndex& index);
Result<std::vector<std::size_t>> topological_order(const Program& program);

// Succeeds when the edges form no cycle; fails with CycleDetected "Program contains a cycle".
// An edge from a node to itself is a cycle.
Status check_cycles(const Program& program, const ProgramIndex& index);
Status check_cycles(const Program& program);

// The edges whose target is `node_id`, in document order (possibly none). The index form
// costs the number of such edges; the stand-alone form scans all edges.
std::vector<const Edge*> incoming_edges(const Program& program, const ProgramIndex& index,
                                        std::string_view node_id);
std::vector<const Edge*> incoming_edges(const Program& program, std::string_view node_id);

// The first node in document order whose id is `node_id`, or null.
const Node* get_node(const Program& program, const ProgramIndex& index, std::string_view node_id);
const Node* get_node(const Program& program, std::string_view node_id);

}  // namespace korvel
