// index.h: ProgramIndex, built once per program in linear time: node id -> position, the
// resolved endpoints of every edge, and the edges into and out of every node in document
// order. It holds positions only (no pointers into the program), so it stays valid when the
// program is moved; it must be used with the unchanged program it was built from.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "program/id_table.h"
#include "program/records.h"

namespace korvel {

class ProgramIndex {
 public:
  static constexpr std::size_t kNoNode = std::numeric_limits<std::size_t>::max();

  ProgramIndex() = default;  // the index of a program without nodes and edges
  explicit ProgramIndex(const Program& program);

  std::size_t node_count() const { return first_of_.size(); }
  std::size_t edge_count() const { return edge_source_.size(); }

  // The heap bytes the index holds (its tables' capacities).
  std::size_t heap_bytes() const;

  // The position of the first node in document order whose id is `id`, or nothing.
  std::optional<std::size_t> find_node(const Program& program, std::string_view id) const;

  // The first node in document order whose id repeats an earlier node's id, or nothing.
  std::optional<std::size_t> first_duplicate_node() const { return first_duplicate_; }

  // The position of the node an edge's source or target names, or kNoNode when none does.
  std::size_t edge_source(std::size_t edge) const { return edge_source_[edge]; }
  std::size_t edge_target(std::size_t edge) const { return edge_target_[edge]; }

  // The positions of the edges whose target (or source) is the id of node `node`, in
  // document order. Nodes that share an id share these lists.
  std::span<const std::size_t> incoming(std::size_t node) const {
    return range(in_offsets_, in_edges_, first_of_[node]);
  }
  std::span<const std::size_t> outgoing(std::size_t node) const {
    return range(out_offsets_, out_edges_, first_of_[node]);
  }

 private:
  static std::span<const std::size_t> range(const std::vector<std::size_t>& offsets,
                                            const std::vector<std::size_t>& edges,
                                            std::size_t node) {
    return std::span<const std::size_t>(edges).subspan(offsets[node],
                                                       offsets[node + 1] - offsets[node]);
  }

  program_detail::IdTable ids_;
  std::vector<std::size_t> first_of_;  // per node: the first node with the same id
  std::optional<std::size_t> first_duplicate_;
  std::vector<std::size_t> edge_source_;
  std::vector<std::size_t> edge_target_;
  std::vector<std::size_t> in_offsets_;  // node_count + 1 entries into in_edges_
  std::vector<std::size_t> in_edges_;
  std::vector<std::size_t> out_offsets_;
  std::vector<std::size_t> out_edges_;
};

}  // namespace korvel
