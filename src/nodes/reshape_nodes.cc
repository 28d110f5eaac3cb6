// reshape_nodes.cc: the reshaping node executors. Each reads its ports (an absent port is an
// empty array) and its node data keys with their defaults, then calls the shared function.
#include "nodes/reshape_nodes.h"

#include <string>

#include "builtins/reshape.h"

namespace korvel::nodes {
namespace {

// The value at port `name`, or the empty array when the port received none.
Value port_or_empty_array(const PortValues& ports, std::string_view name) {
  const Value* value = find_port(ports, name);
  return value ? *value : Value::empty_array();
}

}  // namespace

Result<Value> execute_sort_by(const Node& node, const PortValues& ports) {
  const std::string_view key = node.data.key ? std::string_view(*node.data.key) : "";
  const std::string_view direction =
      node.data.direction ? std::string_view(*node.data.direction) : "asc";
  return builtins::sort_by(port_or_empty_array(ports, port::kArray), key,
                           builtins::is_descending(direction));
}

Result<Value> execute_group_by(const Node& node, const PortValues& ports) {
  const std::string_view key = node.data.key ? std::string_view(*node.data.key) : "";
  return builtins::group_by(port_or_empty_array(ports, port::kArray), key);
}

Result<Value> execute_join(const Node& node, const PortValues& ports) {
  const std::string_view left_key =
      node.data.left_key ? std::string_view(*node.data.left_key) : "id";
  const std::string_view right_key =
      node.data.right_key ? std::string_view(*node.data.right_key) : left_key;
  const std::string_view join_type =
      node.data.join_type ? std::string_view(*node.data.join_type) : "inner";
  return builtins::join_arrays(port_or_empty_array(ports, port::kLeft),
                               port_or_empty_array(ports, port::kRight), left_key, right_key,
                               builtins::join_type_from(join_type));
}

Result<Value> execute_flatten(const Node&, const PortValues& ports) {
  return builtins::flatten_once(port_or_empty_array(ports, port::kArray));
}

}  // namespace korvel::nodes
