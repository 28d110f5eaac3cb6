// index.cc: building a ProgramIndex in one pass over the nodes and two over the edges.
#include "program/index.h"

namespace korvel {
namespace {

// Groups the edges by the node that `endpoint_of` gives (kNoNode ones are left out), keeping
// document order within each group: a counting sort.
void group_edges(const std::vector<std::size_t>& endpoint_of, std::size_t node_count,
                 std::vector<std::size_t>& offsets, std::vector<std::size_t>& edges) {
  // offsets gets node_count + 1 entries. This first pass counts each node's edges into
  // offsets[node + 1], so the prefix sums below turn counts into start positions. Example:
  // endpoints {1, kNoNode, 0, 1} with 2 nodes count to {0, 1, 2}, sum to {0, 1, 3}, and edges is
  // sized 3.
  offsets.assign(node_count + 1, 0);
  for (const std::size_t node : endpoint_of) {
    if (node != ProgramIndex::kNoNode) ++offsets[node + 1];
  }
  for (std::size_t i = 0; i < node_count; ++i)
    offsets[i + 1] += offsets[i];
  edges.resize(offsets[node_count]);
  // next holds each node's current write position, starting at its offset. Edges are visited in
  // increasing position, so each group keeps document order. Continuing the example: edge 0 goes
  // to edges[1], edge 2 to edges[0], edge 3 to edges[2], giving {2, 0, 3}.
  std::vector<std::size_t> next(offsets.begin(), offsets.end() - 1);
  for (std::size_t edge = 0; edge < endpoint_of.size(); ++edge) {
    const std::size_t node = endpoint_of[edge];
    if (node != ProgramIndex::kNoNode) edges[next[node]++] = edge;
  }
}

}  // namespace

ProgramIndex::ProgramIndex(const Program& program) {
  const std::vector<Node>& nodes = program.nodes;
  const auto node_id = [&nodes](std::size_t p) -> std::string_view { return nodes[p].id; };

  // first_of_ starts as the identity. on_repeat then points each repeated id at its first node, so
  // incoming and outgoing on a duplicate read the first node's lists.
  first_of_.resize(nodes.size());
  for (std::size_t p = 0; p < nodes.size(); ++p)
    first_of_[p] = p;
  // The table reports repeats only after it is complete. The smaller-position test keeps the
  // lowest repeated position whatever order the calls arrive in.
  ids_.build(nodes.size(), node_id, [&](std::size_t p, std::size_t first) {
    first_of_[p] = first;
    if (!first_duplicate_ || p < *first_duplicate_) first_duplicate_ = p;
  });

  // An unknown id resolves to kNoNode. An id carried by several nodes resolves to the first, so
  // every edge attaches to that node.
  const auto resolve = [&](std::string_view id) {
    return ids_.find(id, node_id).value_or(kNoNode);
  };
  edge_source_.resize(program.edges.size());
  edge_target_.resize(program.edges.size());
  for (std::size_t e = 0; e < program.edges.size(); ++e) {
    edge_source_[e] = resolve(program.edges[e].source);
    edge_target_[e] = resolve(program.edges[e].target);
  }
  // Edges whose target (or source) resolved to kNoNode are left out of that grouping, but they
  // keep their positions in edge_source_ and edge_target_.
  group_edges(edge_target_, nodes.size(), in_offsets_, in_edges_);
  group_edges(edge_source_, nodes.size(), out_offsets_, out_edges_);
}

// The key function reads ids from `program` by position, so it must be the program the index was
// built from, with nodes unchanged.
std::optional<std::size_t> ProgramIndex::find_node(const Program& program,
                                                   std::string_view id) const {
  return ids_.find(id,
                   [&program](std::size_t p) -> std::string_view { return program.nodes[p].id; });
}

std::size_t ProgramIndex::heap_bytes() const {
  std::size_t bytes = ids_.heap_bytes();
  // Capacities rather than sizes are counted, since that is what each vector holds allocated.
  for (const std::vector<std::size_t>* table :
       {&first_of_, &edge_source_, &edge_target_, &in_offsets_, &in_edges_, &out_offsets_,
        &out_edges_}) {
    bytes += table->capacity() * sizeof(std::size_t);
  }
  return bytes;
}

}  // namespace korvel
