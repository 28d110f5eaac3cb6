// builder.h: short-hand for building Program records in tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "program/records.h"

namespace korvel::testing_support {

// Node by id and type alone; make_program gives each one empty data and no metadata.
struct N {
  std::string id;
  NodeType type;
};
// make_program sets every edge's source handle to "out" and uses `port` as that edge's target
// handle.
struct E {
  std::string id;
  std::string source;
  std::string target;
  std::string port;
};

// Keeps the given order and repeats and checks nothing, so tests can build duplicate ids or edges
// to unknown nodes.
inline Program make_program(const std::vector<N>& nodes, const std::vector<E>& edges,
                            std::string output, std::string version = "1.0") {
  Program program;
  program.spec_version = std::move(version);
  program.id = "p";
  program.name = "test";
  for (const N& n : nodes)
    program.nodes.push_back(Node{n.id, n.type, {}, std::nullopt});
  for (const E& e : edges)
    program.edges.push_back(Edge{e.id, e.source, "out", e.target, e.port});
  program.output_node_id = std::move(output);
  return program;
}

}  // namespace korvel::testing_support
