// order.cc: Kahn's count and the topological order over a ProgramIndex, and node and edge
// look-ups.
#include "program/order.h"

#include <string>

#include "program/validate.h"

namespace korvel {
namespace {

// Kahn's algorithm: the returned list doubles as the first-in first-out queue, so it holds
// every node that became ready, in the order it was taken. Its length is the node count
// exactly when there is no cycle.
std::vector<std::size_t> kahn_order(const ProgramIndex& index) {
  const std::size_t count = index.node_count();
  std::vector<std::size_t> in_count(count);
  std::vector<std::size_t> order;
  order.reserve(count);
  for (std::size_t node = 0; node < count; ++node) {
    in_count[node] = index.incoming(node).size();
    if (in_count[node] == 0) order.push_back(node);
  }
  for (std::size_t head = 0; head < order.size(); ++head) {
    for (const std::size_t edge : index.outgoing(order[head])) {
      const std::size_t target = index.edge_target(edge);
      if (--in_count[target] == 0) order.push_back(target);
    }
  }
  return order;
}

// Kahn's count assumes unique node ids and edges between known nodes; reports the first
// breach the way validation would.
Status check_graph_references(const Program& program, const ProgramIndex& index) {
  RETURN_IF_ERROR(check_node_ids(program, index));
  for (std::size_t e = 0; e < program.edges.size(); ++e) {
    RETURN_IF_ERROR(check_edge_endpoints(program, index, e));
  }
  return {};
}

}  // namespace

Result<std::vector<std::size_t>> topological_order(const Program& program,
                                                   const ProgramIndex& index) {
  RETURN_IF_ERROR(check_graph_references(program, index));
  std::vector<std::size_t> order = kahn_order(index);
  if (order.size() != index.node_count()) {
    return Error::validation(ValidationErrorKind::CycleDetected,
                             "Cannot topologically sort: cycle detected");
  }
  return order;
}

Result<std::vector<std::size_t>> topological_order(const Program& program) {
  return topological_order(program, ProgramIndex(program));
}

Status check_cycles(const Program& program, const ProgramIndex& index) {
  RETURN_IF_ERROR(check_graph_references(program, index));
  if (kahn_order(index).size() != index.node_count()) {
    return Error::validation(ValidationErrorKind::CycleDetected, "Program contains a cycle");
  }
  return {};
}

Status check_cycles(const Program& program) {
  return check_cycles(program, ProgramIndex(program));
}

std::vector<const Edge*> incoming_edges(const Program& program, const ProgramIndex& index,
                                        std::string_view node_id) {
  std::vector<const Edge*> edges;
  const std::optional<std::size_t> node = index.find_node(program, node_id);
  if (!node) return edges;
  const std::span<const std::size_t> positions = index.incoming(*node);
  edges.reserve(positions.size());
  for (const std::size_t e : positions)
    edges.push_back(&program.edges[e]);
  return edges;
}

std::vector<const Edge*> incoming_edges(const Program& program, std::string_view node_id) {
  std::vector<const Edge*> edges;
  for (const Edge& edge : program.edges) {
    if (edge.target == node_id) edges.push_back(&edge);
  }
  return edges;
}

const Node* get_node(const Program& program, const ProgramIndex& index, std::string_view node_id) {
  const std::optional<std::size_t> node = index.find_node(program, node_id);
  return node ? &program.nodes[*node] : nullptr;
}

const Node* get_node(const Program& program, std::string_view node_id) {
  for (const Node& node : program.nodes) {
    if (node.id == node_id) return &node;
  }
  return nullptr;
}

}  // namespace korvel
