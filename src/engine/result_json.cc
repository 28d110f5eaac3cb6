// result_json.cc: the compact JSON form of ExecutionResult and its trace.
#include "engine/engine.h"
#include "support/json_text.h"
#include "value/json.h"

namespace korvel {
namespace {

void key(std::string& out, std::string_view name) {
  support::append_json_string(out, name);
  out += ':';
}

void text_field(std::string& out, std::string_view name, std::string_view text) {
  key(out, name);
  support::append_json_string(out, text);
  out += ',';
}

void uint_field(std::string& out, std::string_view name, std::uint64_t number) {
  key(out, name);
  support::append_uint(out, number);
}

void write_ports(std::string& out, const ObjectMap& ports) {
  out += '{';
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) out += ',';
    support::append_json_string(out, ports[i].first);
    out += ':';
    json::write_value(ports[i].second, out);
  }
  out += '}';
}

void write_node_trace(std::string& out, const NodeTrace& node) {
  out += '{';
  text_field(out, "nodeId", node.node_id);
  text_field(out, "nodeType", node_type_name(node.node_type));
  uint_field(out, "durationMs", node.duration_ms);
  out += ',';
  key(out, "inputs");
  write_ports(out, node.inputs);
  if (node.output) {
    out += ',';
    key(out, "output");
    json::write_value(*node.output, out);
  }
  out += '}';
}

void write_trace(std::string& out, const ExecutionTrace& trace) {
  out += '{';
  text_field(out, "executionId", trace.execution_id);
  text_field(out, "programId", trace.program_id);
  text_field(out, "startTime", trace.start_time.to_string());
  text_field(out, "endTime", trace.end_time.to_string());
  uint_field(out, "durationMs", trace.duration_ms);
  out += ',';
  key(out, "nodes");
  out += '[';
  for (std::size_t i = 0; i < trace.nodes.size(); ++i) {
    if (i > 0) out += ',';
    write_node_trace(out, trace.nodes[i]);
  }
  out += "]}";
}

}  // namespace

void ExecutionResult::write_json(std::string& out) const {
  out += "{\"success\":";
  out += success ? "true," : "false,";
  if (output) {
    key(out, "output");
    json::write_value(*output, out);
    out += ',';
  }
  if (error) {
    key(out, "error");
    error->write_json(out);
    out += ',';
  }
  text_field(out, "executionId", execution_id);
  uint_field(out, "durationMs", duration_ms);
  out += ',';
  uint_field(out, "gasUsed", gas_used);
  if (trace) {
    out += ',';
    key(out, "trace");
    write_trace(out, *trace);
  }
  out += '}';
}

std::string ExecutionResult::to_json() const {
  std::string out;
  out.reserve(256);
  write_json(out);
  return out;
}

}  // namespace korvel
