// engine.cc: a run: validation, input checks, the time and gas limits, the nodes in
// topological order, the result record, the trace and the log events.
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "nodes/nodes.h"
#include "program/order.h"
#include "program/validate.h"
#include "support/log.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kTarget = "korvel::engine";
constexpr std::uint64_t kGasPerNode = 10;

// The start instant and time limit of one run. Times are compared as whole nanosecond and
// millisecond counts, so that no limit, however large, can overflow the arithmetic.
class RunClock {
 public:
  explicit RunClock(std::uint64_t limit_ms) : start_(Clock::now()), limit_ms_(limit_ms) {}

  std::uint64_t limit_ms() const { return limit_ms_; }
  Clock::duration elapsed() const { return Clock::now() - start_; }
  std::uint64_t elapsed_ms() const { return whole_ms(elapsed()); }
  std::uint64_t elapsed_ms_at(Clock::time_point now) const { return whole_ms(now - start_); }
  // Whether the time elapsed until `now` is strictly greater than the limit.
  bool expired_at(Clock::time_point now) const {
    std::uint64_t nanos = whole_ns(now - start_);
    std::uint64_t millis = nanos / 1'000'000;
    return millis > limit_ms_ || (millis == limit_ms_ && nanos % 1'000'000 != 0);
  }
  bool expired() const { return expired_at(Clock::now()); }

  static std::uint64_t whole_ms(Clock::duration duration) { return whole_ns(duration) / 1'000'000; }

 private:
  static std::uint64_t whole_ns(Clock::duration duration) {
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  }

  Clock::time_point start_;
  std::uint64_t limit_ms_;
};

// The outcome of the node phase: the output or the error, the trace and the gas count.
struct NodePhase {
  std::optional<Value> output;
  std::optional<Error> error;
  std::optional<ExecutionTrace> trace;
  std::uint64_t gas_used = 0;
};

DateTime utc_now() {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  Result<DateTime> now =
      DateTime::from_unix(nanos / 1'000'000'000, static_cast<std::uint32_t>(nanos % 1'000'000'000));
  return now.ok() ? *now : DateTime();
}

DateTime minus(const DateTime& instant, Clock::duration elapsed) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  std::int64_t seconds = instant.unix_seconds() - nanos / 1'000'000'000;
  std::int64_t sub = static_cast<std::int64_t>(instant.nanos()) - nanos % 1'000'000'000;
  if (sub < 0) {
    sub += 1'000'000'000;
    --seconds;
  }
  Result<DateTime> start = DateTime::from_unix(seconds, static_cast<std::uint32_t>(sub));
  return start.ok() ? *start : instant;
}

std::optional<ExecutionTrace> make_trace(bool trace_enabled, const std::string& execution_id,
                                         const std::string& program_id, const RunClock& clock,
                                         std::vector<NodeTrace>& nodes) {
  if (!trace_enabled) return std::nullopt;
  Clock::duration elapsed = clock.elapsed();
  DateTime now = utc_now();
  return ExecutionTrace{
      execution_id,    program_id, minus(now, elapsed), now, RunClock::whole_ms(elapsed),
      std::move(nodes)};
}

// The values at a node's ports: for each incoming edge in document order whose source has
// produced a value, that value under the edge's target port; a later edge wins.
nodes::PortValues gather_ports(const Program& program, const ProgramIndex& index, std::size_t node,
                               const std::vector<std::optional<Value>>& outputs) {
  nodes::PortValues ports;
  for (std::size_t edge : index.incoming(node)) {
    const std::optional<Value>& source = outputs[index.edge_source(edge)];
    if (!source) continue;
    const std::string& port = program.edges[edge].target_handle;
    auto slot = std::lower_bound(
        ports.begin(), ports.end(), port,
        [](const ObjectEntry& entry, const std::string& key) { return entry.first < key; });
    if (slot != ports.end() && slot->first == port) {
      slot->second = *source;
    } else {
      ports.emplace(slot, port, *source);
    }
  }
  return ports;
}

NodePhase execute_nodes(const Program& program, const ProgramIndex& index,
                        const Result<std::vector<std::size_t>>& order, const ObjectMap& inputs,
                        const Context& context, const ExecutionOptions& options,
                        const std::string& execution_id, const RunClock& clock,
                        const log::Span& span) {
  NodePhase phase;
  if (!order.ok()) {
    phase.error = order.error();
    return phase;
  }
  std::vector<NodeTrace> traces;
  if (options.trace_enabled) traces.reserve(order->size());
  std::vector<std::optional<Value>> outputs(program.nodes.size());

  auto fail = [&](Error error) {
    phase.error = std::move(error);
    phase.trace = make_trace(options.trace_enabled, execution_id, program.id, clock, traces);
    return std::move(phase);
  };

  // Node durations are measured only when something shows them: the trace or a debug sink.
  // One clock reading per node then serves both the time check and the node's start.
  for (std::size_t position : *order) {
    Clock::time_point node_start = Clock::now();
    if (clock.expired_at(node_start)) {
      return fail(Error::timeout(clock.limit_ms(), clock.elapsed_ms_at(node_start)));
    }
    phase.gas_used += kGasPerNode;
    if (phase.gas_used > options.gas_limit) {
      return fail(Error::gas_exhausted(options.gas_limit, phase.gas_used));
    }
    const Node& node = program.nodes[position];
    nodes::PortValues ports = gather_ports(program, index, position, outputs);
    const log::Sink* debug_sink = log::sink_for(log::Level::Debug);
    if (debug_sink != nullptr) {
      log::emit(debug_sink, log::Level::Debug, kTarget, "Executing node",
                {{"node_id", node.id}, {"node_type", node_type_name(node.type)}}, &span);
    }
    Result<Value> value =
        nodes::execute_node(node, ports, inputs, context, options.gas_limit - phase.gas_used);
    std::uint64_t duration_ms = options.trace_enabled || debug_sink != nullptr
                                    ? RunClock::whole_ms(Clock::now() - node_start)
                                    : 0;
    if (!value.ok()) {
      if (options.trace_enabled) {
        traces.push_back(NodeTrace{node.id, node.type, duration_ms, std::move(ports), {}});
      }
      return fail(std::move(value).take_error().with_node_id(node.id));
    }
    if (const log::Sink* sink = log::sink_for(log::Level::Debug)) {
      log::emit(sink, log::Level::Debug, kTarget, "Node executed successfully",
                {{"node_id", node.id}, {"duration_ms", duration_ms}}, &span);
    }
    if (options.trace_enabled) {
      traces.push_back(NodeTrace{node.id, node.type, duration_ms, std::move(ports), *value});
    }
    outputs[position] = std::move(value).value();
  }

  std::optional<std::size_t> output_node = index.find_node(program, program.output_node_id);
  phase.output = output_node && outputs[*output_node] ? *outputs[*output_node] : Value();
  phase.trace = make_trace(options.trace_enabled, execution_id, program.id, clock, traces);
  return phase;
}

ExecutionResult plain_failure(Error error, std::string execution_id, const RunClock& clock) {
  ExecutionResult result;
  result.error = std::move(error);
  result.execution_id = std::move(execution_id);
  result.duration_ms = clock.elapsed_ms();
  return result;
}

// The run of execute_with_options. `validation` and `order` are computed here unless the
// caller has them already (a prepared program).
ExecutionResult run(const Program& program, const ProgramIndex& index, const Status* validation,
                    const Result<std::vector<std::size_t>>* order, const ObjectMap& inputs,
                    const Context& context, const ExecutionOptions& options) {
  const log::Field span_fields[] = {{"program_id", program.id},
                                    {"gas_limit", options.gas_limit},
                                    {"timeout_secs", options.timeout_secs}};
  const log::Span span{log::Level::Info, kTarget, "execute_with_options", span_fields};

  std::string execution_id = new_uuid_v7_text();
  if (const log::Sink* sink = log::sink_for(log::Level::Info)) {
    log::emit(sink, log::Level::Info, kTarget, "Starting program execution",
              {{"execution_id", execution_id}}, &span);
  }
  RunClock clock(options.limit_ms());

  if (validation != nullptr) {
    if (!validation->ok()) return plain_failure(validation->error(), execution_id, clock);
  } else if (Status valid = validate_program(program, index); !valid.ok()) {
    return plain_failure(std::move(valid).take_error(), execution_id, clock);
  }
  if (Status valid = validate_inputs(program, inputs); !valid.ok()) {
    return plain_failure(std::move(valid).take_error(), execution_id, clock);
  }
  if (clock.expired()) {
    return plain_failure(Error::timeout(clock.limit_ms(), clock.elapsed_ms()), execution_id, clock);
  }

  std::optional<Result<std::vector<std::size_t>>> computed_order;
  if (order == nullptr) order = &computed_order.emplace(topological_order(program, index));
  NodePhase phase =
      execute_nodes(program, index, *order, inputs, context, options, execution_id, clock, span);

  ExecutionResult result;
  result.success = !phase.error.has_value();
  result.output = std::move(phase.output);
  result.error = std::move(phase.error);
  result.execution_id = std::move(execution_id);
  result.duration_ms = clock.elapsed_ms();
  result.gas_used = phase.gas_used;
  result.trace = std::move(phase.trace);
  if (result.success) {
    if (const log::Sink* sink = log::sink_for(log::Level::Info)) {
      log::emit(sink, log::Level::Info, kTarget, "Program execution completed successfully",
                {{"execution_id", result.execution_id},
                 {"duration_ms", result.duration_ms},
                 {"gas_used", result.gas_used}},
                &span);
    }
  } else if (const log::Sink* sink = log::sink_for(log::Level::Error)) {
    std::string text = result.error->to_string();
    log::emit(sink, log::Level::Error, kTarget, "Program execution failed",
              {{"execution_id", result.execution_id},
               {"duration_ms", result.duration_ms},
               {"gas_used", result.gas_used},
               {"error", text}},
              &span);
  }
  return result;
}

}  // namespace

PreparedProgram prepare_program(Program program) {
  PreparedProgram prepared{std::move(program), {}, {}, {}};
  prepared.index = ProgramIndex(prepared.program);
  prepared.validation = validate_program(prepared.program, prepared.index);
  if (prepared.validation.ok()) {
    // A valid program always orders; keep the order for every run.
    Result<std::vector<std::size_t>> order = topological_order(prepared.program, prepared.index);
    if (order.ok()) prepared.order = std::move(order).value();
  }
  return prepared;
}

ExecutionResult Engine::execute(const Program& program, const ObjectMap& inputs,
                                const Context& context) const {
  return execute_with_options(program, inputs, context, options_);
}

ExecutionResult Engine::execute_with_options(const Program& program, const ObjectMap& inputs,
                                             const Context& context,
                                             const ExecutionOptions& options) const {
  ProgramIndex index(program);
  return run(program, index, nullptr, nullptr, inputs, context, options);
}

ExecutionResult Engine::execute_prepared(const PreparedProgram& prepared, const ObjectMap& inputs,
                                         const Context& context) const {
  return execute_prepared_with_options(prepared, inputs, context, options_);
}

ExecutionResult Engine::execute_prepared_with_options(const PreparedProgram& prepared,
                                                      const ObjectMap& inputs,
                                                      const Context& context,
                                                      const ExecutionOptions& options) const {
  if (!prepared.validation.ok()) {
    return run(prepared.program, prepared.index, &prepared.validation, nullptr, inputs, context,
               options);
  }
  Result<std::vector<std::size_t>> order = prepared.order;
  return run(prepared.program, prepared.index, &prepared.validation, &order, inputs, context,
             options);
}

Status validate_inputs(const Program& program, const ObjectMap& inputs) {
  for (const InputDefinition& definition : program.inputs) {
    auto found = std::lower_bound(
        inputs.begin(), inputs.end(), definition.name,
        [](const ObjectEntry& entry, const std::string& key) { return entry.first < key; });
    bool present = found != inputs.end() && found->first == definition.name;
    if (!present) {
      if (definition.required) {
        return Error::validation(ValidationErrorKind::InvalidInputDefinition,
                                 "Missing required input: " + definition.name);
      }
      continue;
    }
    if (!value_type_matches(definition.type, found->second)) {
      return Error::validation(ValidationErrorKind::InvalidInputDefinition,
                               "Input '" + definition.name + "' has wrong type: expected " +
                                   std::string(value_type_name(definition.type)) + ", got " +
                                   std::string(found->second.type_name()));
    }
  }
  return {};
}

}  // namespace korvel
