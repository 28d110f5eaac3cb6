// validate.h: the checks that decide whether a program that read is a correct program.
// Each returns the first failure found as a validation Error (kind and exact message, with
// the node id only for duplicate node ids and port failures); the program is never changed.
#pragma once

#include <cstddef>

#include "error/result.h"
#include "program/index.h"
#include "program/records.h"

namespace korvel {

// The most nodes one program may have.
inline constexpr std::size_t kMaxNodes = 1000;

// Program::validate with an index built by the caller (so a run can share it).
Status validate_program(const Program& program, const ProgramIndex& index);

// For every node in document order: each incoming edge's targetHandle must be a valid input
// port of the node's type (InvalidPort), then each required port must be the targetHandle of
// some incoming edge (MissingRequiredPort).
Status validate_ports(const Program& program, const ProgramIndex& index);

// No node may repeat an earlier node's id (DuplicateNodeId, carrying that id).
Status check_node_ids(const Program& program, const ProgramIndex& index);

// Edge `edge` must name a known source, then a known target (InvalidEdgeReference).
Status check_edge_endpoints(const Program& program, const ProgramIndex& index, std::size_t edge);

}  // namespace korvel
