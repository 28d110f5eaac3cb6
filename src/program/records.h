// records.h: Program, the record a program document reads into, with its nodes, edges, node
// data, node config variants and input declarations. A Program owns all of its strings and
// values; after reading nothing changes it: validation, ordering and runs only read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "error/result.h"
#include "program/enums.h"
#include "value/value.h"

namespace korvel {

// Whether `value` has the declared type: Any takes every value, Number and Decimal take
// decimals, every other type takes exactly its own variant.
bool value_type_matches(ValueType type, const Value& value);

// One declared program input.
struct InputDefinition {
  std::string name;  // the key under which the caller supplies the input
  ValueType type = ValueType::Any;
  bool required = true;  // absent key reads as true
  std::optional<std::string> description;
};

// One case of a Match config; both keys are required, so JSON null is the null value.
struct MatchCase {
  Value pattern;
  Value value;
};

// The NodeConfig variants, tried by the reader in this order.
struct InputRefConfig {
  std::string input_name;
};
struct MatchConfig {
  std::vector<MatchCase> cases;
  std::optional<Value> default_value;  // JSON key "default"; null reads as absent
};
struct ObjectBuilderConfig {
  std::vector<std::string> properties;
};
struct ArrayBuilderConfig {
  std::uint64_t size = 0;
};
struct LambdaConfig {
  std::vector<std::string> params;
  std::optional<std::string> expr;
};
struct SortByConfig {
  std::string path;
  SortDirection direction = SortDirection::Asc;
};
struct GroupByConfig {
  std::string path;
};
struct JoinConfig {
  std::string left_key;
  std::string right_key;
};
struct ExprConfig {
  std::vector<std::string> input_ports;  // absent key reads as empty
};
// Any other object: every key with its value, ordered by key bytes, last repeat wins.
struct GenericConfig {
  ObjectMap entries;
};

using NodeConfig =
    std::variant<InputRefConfig, MatchConfig, ObjectBuilderConfig, ArrayBuilderConfig, LambdaConfig,
                 SortByConfig, GroupByConfig, JoinConfig, ExprConfig, GenericConfig>;

// The settings of a node: 13 keys, all optional. Each node type reads the few keys that
// concern it; none is checked against the type.
struct NodeData {
  std::optional<std::string> expression;
  std::optional<std::string> ast_cache;  // kept, never read
  std::optional<Value> value;            // Const; JSON null reads as absent
  std::optional<std::string> input_name;
  std::optional<std::string> key;
  std::optional<std::string> direction;  // any string, unlike SortByConfig::direction
  std::optional<std::vector<MatchCase>> cases;
  std::optional<Value> template_value;  // JSON key "template"; null reads as absent
  std::optional<std::string> left_key;
  std::optional<std::string> right_key;
  std::optional<std::string> join_type;
  std::optional<std::string> expr;
  std::optional<NodeConfig> config;  // absent or null: no config
};

// Descriptive only; nothing in the engine reads it.
struct NodeMetadata {
  std::optional<std::string> label;
  std::optional<std::string> description;
};

struct Node {
  std::string id;
  NodeType type = NodeType::Const;
  NodeData data;  // absent key reads as every data key absent
  std::optional<NodeMetadata> metadata;
};

// Carries the value of node `source` into port `target_handle` of node `target`.
struct Edge {
  std::string id;
  std::string source;
  std::string source_handle = "out";  // kept, not interpreted
  std::string target;
  std::string target_handle;
};

struct Program {
  std::string spec_version;
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::vector<InputDefinition> inputs;
  std::vector<Node> nodes;  // document order; a read keeps at most kMaxNodes of them
  // Nodes of the document past the first kMaxNodes: read and checked, counted, not kept.
  std::size_t nodes_beyond_limit = 0;
  std::vector<Edge> edges;  // document order
  std::string output_node_id;

  // Checks, in this order and stopping at the first failure: the document version, the node
  // count, unique node ids, every edge (unique id, known source, known target), the output
  // node, cycles and ports. Fails with a validation Error whose kind names the check.
  Status validate() const;

  // The number of nodes in the document, kept or not.
  std::size_t node_count() const { return nodes.size() + nodes_beyond_limit; }
};

}  // namespace korvel
