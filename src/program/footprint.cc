// footprint.cc: program_heap_bytes and its walk over records and values. Values are walked
// with an explicit stack, so a deeply nested constant cannot overflow the C++ stack.
#include "program/footprint.h"

#include <string>
#include <variant>
#include <vector>

namespace korvel {
namespace {

// The heap block behind a std::string, if its text outgrows the inline buffer.
std::size_t string_bytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? allocation_bytes(text.capacity() + 1) : 0;
}

std::size_t string_bytes(const std::optional<std::string>& text) {
  return text ? string_bytes(*text) : 0;
}

std::size_t string_list_bytes(const std::vector<std::string>& list) {
  std::size_t bytes = allocation_bytes(list.capacity() * sizeof(std::string));
  for (const std::string& text : list)
    bytes += string_bytes(text);
  return bytes;
}

std::size_t optional_value_bytes(const std::optional<Value>& value) {
  return value ? value_heap_bytes(*value) : 0;
}

std::size_t cases_bytes(const std::vector<MatchCase>& cases) {
  std::size_t bytes = allocation_bytes(cases.capacity() * sizeof(MatchCase));
  for (const MatchCase& match_case : cases)
    bytes += value_heap_bytes(match_case.pattern) + value_heap_bytes(match_case.value);
  return bytes;
}

// The heap bytes of an object's entry list, its keys and its values.
std::size_t entries_bytes(const ObjectMap& entries) {
  std::size_t bytes = allocation_bytes(entries.capacity() * sizeof(ObjectEntry));
  for (const ObjectEntry& entry : entries)
    bytes += string_bytes(entry.first) + value_heap_bytes(entry.second);
  return bytes;
}

// The heap bytes of one config variant, beyond the variant object itself.
struct ConfigBytes {
  std::size_t operator()(const InputRefConfig& c) const { return string_bytes(c.input_name); }
  std::size_t operator()(const MatchConfig& c) const {
    return cases_bytes(c.cases) + optional_value_bytes(c.default_value);
  }
  std::size_t operator()(const ObjectBuilderConfig& c) const {
    return string_list_bytes(c.properties);
  }
  std::size_t operator()(const ArrayBuilderConfig&) const { return 0; }
  std::size_t operator()(const LambdaConfig& c) const {
    return string_list_bytes(c.params) + string_bytes(c.expr);
  }
  std::size_t operator()(const SortByConfig& c) const { return string_bytes(c.path); }
  std::size_t operator()(const GroupByConfig& c) const { return string_bytes(c.path); }
  std::size_t operator()(const JoinConfig& c) const {
    return string_bytes(c.left_key) + string_bytes(c.right_key);
  }
  std::size_t operator()(const ExprConfig& c) const { return string_list_bytes(c.input_ports); }
  std::size_t operator()(const GenericConfig& c) const { return entries_bytes(c.entries); }
};

std::size_t node_bytes(const Node& node) {
  const NodeData& d = node.data;
  std::size_t bytes = string_bytes(node.id) + string_bytes(d.expression) +
                      string_bytes(d.ast_cache) + optional_value_bytes(d.value) +
                      string_bytes(d.input_name) + string_bytes(d.key) + string_bytes(d.direction) +
                      optional_value_bytes(d.template_value) + string_bytes(d.left_key) +
                      string_bytes(d.right_key) + string_bytes(d.join_type) + string_bytes(d.expr);
  if (d.cases) bytes += cases_bytes(*d.cases);
  if (d.config) bytes += std::visit(ConfigBytes{}, *d.config);
  if (node.metadata) {
    bytes += string_bytes(node.metadata->label) + string_bytes(node.metadata->description);
  }
  return bytes;
}

std::size_t edge_bytes(const Edge& edge) {
  return string_bytes(edge.id) + string_bytes(edge.source) + string_bytes(edge.source_handle) +
         string_bytes(edge.target) + string_bytes(edge.target_handle);
}

// The block of an array value: a reference count and flags, then the list.
constexpr std::size_t kContainerBlock = 16 + sizeof(std::vector<Value>);
// The head of an object value's block, which its entries follow: a reference count and
// flags, then the number of entries.
constexpr std::size_t kObjectHeader = 16 + sizeof(std::size_t);
// The block of a long string value: a reference count and the size, then the bytes.
constexpr std::size_t kStringHeader = 16;
// Strings of up to this many bytes live inside the Value.
constexpr std::size_t kInlineString = 16;

}  // namespace

std::size_t allocation_bytes(std::size_t size) {
  if (size == 0) return 0;
  // glibc malloc: an 8-byte header, 16-byte granules, 32 bytes at least, and up to 16 bytes
  // more when a reused free block is not worth splitting; blocks from 128 KiB on are mapped
  // pages of their own with a 16-byte header.
  constexpr std::size_t kMapped = std::size_t{128} << 10;
  constexpr std::size_t kPage = 4096;
  if (size >= kMapped) return (size + 16 + kPage - 1) / kPage * kPage;
  const std::size_t chunk = (size + 8 + 15) / 16 * 16;
  return (chunk < 32 ? 32 : chunk) + 16;
}

std::size_t value_heap_bytes(const Value& value) {
  std::size_t bytes = 0;
  std::vector<const Value*> pending{&value};
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    if (const std::optional<std::string_view> text = v->as_str()) {
      if (text->size() > kInlineString) bytes += allocation_bytes(kStringHeader + text->size());
    } else if (const ValueList* items = v->as_array()) {
      if (items->capacity() == 0) continue;
      bytes +=
          allocation_bytes(kContainerBlock) + allocation_bytes(items->capacity() * sizeof(Value));
      for (const Value& item : *items)
        pending.push_back(&item);
    } else if (const ObjectEntries* entries = v->as_object()) {
      if (entries->empty()) continue;
      bytes += allocation_bytes(kObjectHeader + entries->size() * sizeof(ObjectEntry));
      for (const ObjectEntry& entry : *entries) {
        bytes += string_bytes(entry.first);
        pending.push_back(&entry.second);
      }
    }
  }
  return bytes;
}

std::size_t program_heap_bytes(const Program& p) {
  std::size_t bytes = string_bytes(p.spec_version) + string_bytes(p.id) + string_bytes(p.name) +
                      string_bytes(p.description) + string_bytes(p.output_node_id);
  bytes += allocation_bytes(p.inputs.capacity() * sizeof(InputDefinition));
  for (const InputDefinition& input : p.inputs)
    bytes += string_bytes(input.name) + string_bytes(input.description);
  bytes += allocation_bytes(p.nodes.capacity() * sizeof(Node));
  for (const Node& node : p.nodes)
    bytes += node_bytes(node);
  bytes += allocation_bytes(p.edges.capacity() * sizeof(Edge));
  for (const Edge& edge : p.edges)
    bytes += edge_bytes(edge);
  return bytes;
}

}  // namespace korvel
