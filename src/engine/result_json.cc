// result_json.cc: the compact JSON form of ExecutionResult and its trace, written within the
// run's deadline and memory budget.
#include <cstring>
#include <new>
#include <optional>

#include "engine/engine.h"
#include "support/json_text.h"
#include "value/json.h"

namespace korvel {
namespace {

// `name` is one of the record's own field names, a plain ASCII literal: written as is, with
// its quotes and colon in one append.
template <std::size_t N>
void key(std::string& out, const char (&name)[N]) {
  constexpr std::size_t kLength = N - 1;  // without the literal's terminating NUL
  char text[kLength + 3];
  text[0] = '"';
  std::memcpy(text + 1, name, kLength);
  text[kLength + 1] = '"';
  text[kLength + 2] = ':';
  out.append(text, sizeof text);
}

template <std::size_t N>
void text_field(std::string& out, const char (&name)[N], std::string_view text) {
  key(out, name);
  support::append_json_string(out, text);
  out += ',';
}

template <std::size_t N>
void uint_field(std::string& out, const char (&name)[N], std::uint64_t number) {
  key(out, name);
  support::append_uint(out, number);
}

Status write_ports(std::string& out, const ObjectMap& ports, BufferCharge& charge) {
  out += '{';
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) out += ',';
    support::append_json_string(out, ports[i].first);
    out += ':';
    RETURN_IF_ERROR(json::write_value_checked(ports[i].second, out, &charge));
  }
  out += '}';
  return {};
}

Status write_node_trace(std::string& out, const NodeTrace& node, BufferCharge& charge) {
  out += '{';
  text_field(out, "nodeId", node.node_id);
  text_field(out, "nodeType", node_type_name(node.node_type));
  uint_field(out, "durationMs", node.duration_ms);
  out += ',';
  key(out, "inputs");
  RETURN_IF_ERROR(write_ports(out, node.inputs, charge));
  if (node.output) {
    out += ',';
    key(out, "output");
    RETURN_IF_ERROR(json::write_value_checked(*node.output, out, &charge));
  }
  out += '}';
  return {};
}

Status write_trace(std::string& out, const ExecutionTrace& trace, BufferCharge& charge) {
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
    RETURN_IF_ERROR(write_node_trace(out, trace.nodes[i], charge));
  }
  out += "]}";
  return {};
}

Status write_record(const ExecutionResult& result, std::string& out, BufferCharge& charge) {
  out += "{\"success\":";
  out += result.success ? "true," : "false,";
  if (result.output) {
    key(out, "output");
    RETURN_IF_ERROR(json::write_value_checked(*result.output, out, &charge));
    out += ',';
  }
  if (result.error) {
    key(out, "error");
    result.error->write_json(out);
    out += ',';
  }
  text_field(out, "executionId", result.execution_id);
  uint_field(out, "durationMs", result.duration_ms);
  out += ',';
  uint_field(out, "gasUsed", result.gas_used);
  if (result.trace) {
    out += ',';
    key(out, "trace");
    RETURN_IF_ERROR(write_trace(out, *result.trace, charge));
  }
  out += '}';
  return {};
}

// Writes the record within the run's deadline and memory budget: the bytes the run still
// holds plus the text. An allocation failure is the Memory error.
Status write_within_limits(const ExecutionResult& result, std::string& out) {
  std::optional<RunLimits> writing;
  if (result.limits) {
    writing.emplace(result.limits->start);
    writing->limit_ms = result.limits->limit_ms;
    writing->memory_limit_bytes = result.limits->memory_limit_bytes;
    writing->memory_used_bytes = static_cast<std::int64_t>(result.limits->used_bytes());
  }
  const RunLimitsScope scope(writing ? &*writing : nullptr);
  try {
    BufferCharge charge;
    return write_record(result, out, charge);
  } catch (const std::bad_alloc&) {
    return out_of_memory_error();
  }
}

}  // namespace

bool ExecutionResult::write_json(std::string& out) const {
  const std::size_t start = out.size();
  // Room for the record around a small output, so a small result is written without
  // growing the text step by step.
  constexpr std::size_t kSmallRecordBytes = 512;
  out.reserve(start + kSmallRecordBytes);
  Status written = write_within_limits(*this, out);
  if (written.ok()) return success;
  // The record did not fit the run's limits: the run fails with that error (or keeps the
  // error it failed with), without output or trace.
  out.resize(start);
  out.shrink_to_fit();
  ExecutionResult failure;
  failure.error = success ? std::move(written).take_error() : *error;
  failure.execution_id = execution_id;
  failure.duration_ms = duration_ms;
  failure.gas_used = gas_used;
  return failure.write_json(out);
}

std::string ExecutionResult::to_json() const {
  std::string out;
  out.reserve(256);
  static_cast<void>(write_json(out));
  return out;
}

}  // namespace korvel
