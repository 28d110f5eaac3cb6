// validate.cc: Program::validate and its steps: version, size, node ids, edges, output node,
// cycles, ports.
#include "program/validate.h"

#include <algorithm>
#include <array>
#include <string>

#include "program/order.h"
#include "program/ports.h"
#include "support/json_text.h"

namespace korvel {
namespace {

// Compared as exact strings, so "1", "1.00" or " 1.0" is rejected as UnsupportedSpecVersion.
constexpr std::array<std::string_view, 2> kSpecVersions = {"1.0", "1.1"};

// Steps 1 and 2, which need no index.
Status check_version_and_size(const Program& program) {
  if (std::find(kSpecVersions.begin(), kSpecVersions.end(), program.spec_version) ==
      kSpecVersions.end()) {
    return Error::validation(ValidationErrorKind::UnsupportedSpecVersion,
                             "Unsupported spec version: " + program.spec_version);
  }
  // The bound is inclusive: 1000 nodes pass, 1001 fail with TooManyNodes.
  if (program.node_count() > kMaxNodes) {
    std::string message = "Program has ";
    support::append_uint(message, program.node_count());
    message += " nodes, maximum is ";
    support::append_uint(message, kMaxNodes);
    return Error::validation(ValidationErrorKind::TooManyNodes, std::move(message));
  }
  return {};
}

// Duplicate ids are found in one pass before any endpoint check. The loop then walks edges in
// order, so the error reported is the earliest by position. If edge 0 has an unknown source and
// edge 3 repeats edge 1's id, the InvalidEdgeReference for edge 0 is returned.
Status check_edges(const Program& program, const ProgramIndex& index) {
  const std::vector<Edge>& edges = program.edges;
  std::optional<std::size_t> first_repeat;
  program_detail::IdTable edge_ids;
  edge_ids.build(
      edges.size(), [&edges](std::size_t e) -> std::string_view { return edges[e].id; },
      [&](std::size_t e, std::size_t) {
        // Keeps the lowest index the table reports for a repeat, whatever order the callback is
        // called in.
        if (!first_repeat || e < *first_repeat) first_repeat = e;
      });
  for (std::size_t e = 0; e < edges.size(); ++e) {
    // With no repeat, first_repeat is empty and this comparison is false for every e.
    if (e == first_repeat) {
      return Error::validation(ValidationErrorKind::DuplicateEdgeId,
                               "Duplicate edge ID: " + edges[e].id);
    }
    RETURN_IF_ERROR(check_edge_endpoints(program, index, e));
  }
  return {};
}

// ["a", "b"]: each name in double quotes, separated by a comma and a space.
void append_port_list(std::string& out, std::span<const std::string_view> ports) {
  out += '[';
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += ports[i];
    out += '"';
  }
  out += ']';
}

// "Node '{id}' ({type}) ", the start of both port messages.
std::string node_prefix(const Node& node) {
  std::string text = "Node '";
  text += node.id;
  text += "' (";
  text += node_type_name(node.type);
  text += ") ";
  return text;
}

}  // namespace

// The index has already resolved each endpoint to a node position, and kNoNode means the id
// matched no node. The source is checked first, so an edge with both ends unknown reports only its
// source. The message quotes the raw id from the edge.
Status check_edge_endpoints(const Program& program, const ProgramIndex& index, std::size_t edge) {
  const Edge& e = program.edges[edge];
  if (index.edge_source(edge) == ProgramIndex::kNoNode) {
    return Error::validation(ValidationErrorKind::InvalidEdgeReference,
                             "Edge '" + e.id + "' references unknown source node: " + e.source);
  }
  if (index.edge_target(edge) == ProgramIndex::kNoNode) {
    return Error::validation(ValidationErrorKind::InvalidEdgeReference,
                             "Edge '" + e.id + "' references unknown target node: " + e.target);
  }
  return {};
}

// Nodes are visited in document order and the first failure ends the walk. Within one node, bad
// handles are reported before missing ones, so a node with both an invalid handle and an
// unconnected required port yields InvalidPort.
Status validate_ports(const Program& program, const ProgramIndex& index) {
  for (std::size_t p = 0; p < program.nodes.size(); ++p) {
    const Node& node = program.nodes[p];
    const std::span<const std::size_t> incoming = index.incoming(p);
    for (const std::size_t e : incoming) {
      const std::string& handle = program.edges[e].target_handle;
      if (is_valid_input_port(node.type, handle)) continue;
      std::string message = node_prefix(node);
      message += "does not accept input port '";
      message += handle;
      message += "'. Valid ports: ";
      // The list shown in the message is built from both the node's type and its data.
      append_port_list(message, valid_input_ports(node.type, node.data));
      return Error::validation_at_node(ValidationErrorKind::InvalidPort, std::move(message),
                                       node.id);
    }
    for (const std::string_view port : required_input_ports(node.type)) {
      // A required port counts as connected if at least one incoming edge targets it. Several
      // edges on the same port are not rejected here.
      const bool connected = std::any_of(incoming.begin(), incoming.end(), [&](std::size_t e) {
        return program.edges[e].target_handle == port;
      });
      if (connected) continue;
      std::string message = node_prefix(node);
      message += "requires input port '";
      message += port;
      message += "' but it is not connected";
      return Error::validation_at_node(ValidationErrorKind::MissingRequiredPort, std::move(message),
                                       node.id);
    }
  }
  return {};
}

Status check_node_ids(const Program& program, const ProgramIndex& index) {
  // The index decides which repeat counts as first, and both the message and the node id carry
  // that repeated id.
  const std::optional<std::size_t> duplicate = index.first_duplicate_node();
  if (!duplicate) return {};
  const std::string& id = program.nodes[*duplicate].id;
  return Error::validation_at_node(ValidationErrorKind::DuplicateNodeId, "Duplicate node ID: " + id,
                                   id);
}

// Each step runs only if every earlier one passed. A program with a duplicate node id and a
// missing output node therefore reports only the duplicate.
Status validate_program(const Program& program, const ProgramIndex& index) {
  RETURN_IF_ERROR(check_version_and_size(program));
  RETURN_IF_ERROR(check_node_ids(program, index));
  RETURN_IF_ERROR(check_edges(program, index));
  if (!index.find_node(program, program.output_node_id)) {
    return Error::validation(ValidationErrorKind::MissingOutputNode,
                             "Output node not found: " + program.output_node_id);
  }
  RETURN_IF_ERROR(check_cycles(program, index));
  return validate_ports(program, index);
}

Status Program::validate() const {
  // The size check comes before the index, so an oversized program costs nothing more.
  RETURN_IF_ERROR(check_version_and_size(*this));
  // validate_program runs the version and size check again, so callers that pass their own index
  // still get it.
  return validate_program(*this, ProgramIndex(*this));
}

}  // namespace korvel
