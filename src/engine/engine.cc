// engine.cc: a run: validation, input checks, the time, memory and gas limits, the nodes in
// topological order, the result record, the trace and the log events. The run's RunLimits
// are installed while its nodes run, so loops inside nodes (on any thread) stop at its
// deadline and memory budget; the result keeps them to bound the writing of its record.
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <new>
#include <span>
#include <utility>

#include "nodes/nodes.h"
#include "program/order.h"
#include "program/validate.h"
#include "support/background_release.h"
#include "support/log.h"
#include "support/same_text.h"
#include "value/limits.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kTarget = "korvel::engine";
constexpr std::uint64_t kGasPerNode = 10;
// Node outputs that hold at least this many bytes are freed on the background thread after
// the run, so the result is not held up by their teardown.
constexpr std::uint64_t kReleaseInBackgroundBytes = std::uint64_t{256} << 10;

std::uint64_t whole_ms(Clock::duration duration) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  return nanos > 0 ? static_cast<std::uint64_t>(nanos) / 1'000'000 : 0;
}

// The limits of one run: its start instant now, its time limit in milliseconds (limits of
// any size compare without overflow) and its memory budget.
std::shared_ptr<RunLimits> start_limits(const ExecutionOptions& options) {
  auto limits = std::make_shared<RunLimits>();
  limits->limit_ms = options.limit_ms();
  limits->memory_limit_bytes = options.memory_limit_bytes;
  return limits;
}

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
                                         const std::string& program_id, const RunLimits& limits,
                                         std::vector<NodeTrace>& nodes) {
  if (!trace_enabled) return std::nullopt;
  Clock::duration elapsed = Clock::now() - limits.start;
  DateTime now = utc_now();
  return ExecutionTrace{execution_id, program_id,        minus(now, elapsed),
                        now,          whole_ms(elapsed), std::move(nodes)};
}

// Whether `error` is the error of a run limit (deadline or memory budget).
bool is_limit_error(const Error& error) {
  return error.as_timeout() != nullptr || error.as_memory() != nullptr;
}

// Runs one node. An allocation failure becomes the run's Memory error, and a node that
// ends after the run's limits were found passed (by a walk that stops early, or inside a
// Try) fails with that limit's error.
Result<Value> run_node(const Node& node, const evaluator::ParseOutcome* parsed,
                       const nodes::PortValues& ports, const ObjectMap& inputs,
                       const Context& context, std::uint64_t gas_budget, RunLimits& limits) {
  Result<Value> value = Value();
  try {
    value = nodes::execute_node(node, ports, inputs, context, gas_budget, parsed);
  } catch (const std::bad_alloc&) {
    value = out_of_memory_error();
  }
  if (!limits.failed() && limits.over_memory()) {
    static_cast<void>(limits.memory_error(limits.used_bytes()));
  }
  if (limits.failed() && (value.ok() || !is_limit_error(value.error()))) {
    value = limits.failure_error();
  }
  return value;
}

// The values at a node's ports, in `ports` (cleared first, its capacity kept from node to
// node): for each incoming edge in document order whose source has produced a value, that
// value under the edge's target port; a later edge wins.
void gather_ports(const Program& program, const ProgramIndex& index, std::size_t node,
                  std::span<const std::optional<Value>> outputs, nodes::PortValues& ports) {
  ports.clear();
  for (std::size_t edge : index.incoming(node)) {
    const std::optional<Value>& source = outputs[index.edge_source(edge)];
    if (!source) continue;
    const std::string& port = program.edges[edge].target_handle;
    auto slot = std::lower_bound(ports.begin(), ports.end(), port,
                                 [](const ObjectEntry& entry, const std::string& key) {
                                   return support::text_before(entry.first, key);
                                 });
    if (slot != ports.end() && support::same_text(slot->first, port)) {
      slot->second = *source;
    } else {
      ports.emplace(slot, port, *source);
    }
  }
}

// `expressions` (null to look them up) holds the parsed expression of each node.
NodePhase execute_nodes(const Program& program, const ProgramIndex& index, const RunPlan& plan,
                        const nodes::ParsedExpressions* expressions, const ObjectMap& inputs,
                        const Context& context, const ExecutionOptions& options,
                        const std::string& execution_id, RunLimits& limits, const log::Span& span) {
  NodePhase phase;
  std::vector<NodeTrace> traces;
  if (options.trace_enabled) traces.reserve(plan.order.size());
  // The nodes' outputs by position; those of a program of up to kInlineOutputs nodes live in
  // this frame, so a small run allocates nothing for them.
  constexpr std::size_t kInlineOutputs = 16;
  alignas(std::optional<Value>) std::byte room[kInlineOutputs * sizeof(std::optional<Value>)];
  std::pmr::monotonic_buffer_resource memory(room, sizeof room, std::pmr::new_delete_resource());
  std::pmr::vector<std::optional<Value>> outputs(program.nodes.size(), &memory);

  auto fail = [&](Error error) {
    phase.error = std::move(error);
    phase.trace = make_trace(options.trace_enabled, execution_id, program.id, limits, traces);
    return std::move(phase);
  };

  // Node durations are measured only when something shows them: the trace or a debug sink.
  // One precise clock reading per node then serves both the time check and the node's start;
  // otherwise a coarse reading answers the time check unless the deadline is near.
  nodes::PortValues ports;
  ports.reserve(4);  // most nodes have at most four ports
  for (std::size_t position : plan.order) {
    const log::Sink* debug_sink = log::sink_for(log::Level::Debug);
    const bool timed = options.trace_enabled || debug_sink != nullptr;
    Clock::time_point node_start{};
    if (timed || !limits.surely_within_deadline()) {
      node_start = Clock::now();
      if (limits.expired_at(node_start)) {
        return fail(Error::timeout(limits.limit_ms, limits.elapsed_ms_at(node_start)));
      }
    }
    phase.gas_used += kGasPerNode;
    if (phase.gas_used > options.gas_limit) {
      return fail(Error::gas_exhausted(options.gas_limit, phase.gas_used));
    }
    const Node& node = program.nodes[position];
    gather_ports(program, index, position, outputs, ports);
    if (debug_sink != nullptr) {
      log::emit(debug_sink, log::Level::Debug, kTarget, "Executing node",
                {{"node_id", node.id}, {"node_type", node_type_name(node.type)}}, &span);
    }
    const evaluator::ParseOutcome* parsed =
        expressions != nullptr ? (*expressions)[position].get() : nullptr;
    Result<Value> value =
        run_node(node, parsed, ports, inputs, context, options.gas_limit - phase.gas_used, limits);
    std::uint64_t duration_ms = timed ? whole_ms(Clock::now() - node_start) : 0;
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

  // The limit holds after the last node as before every other: a run past it fails.
  if (!limits.surely_within_deadline()) {
    if (const Clock::time_point end = Clock::now(); limits.expired_at(end)) {
      return fail(Error::timeout(limits.limit_ms, limits.elapsed_ms_at(end)));
    }
  }
  const std::optional<std::size_t>& output_node = plan.output_node;
  phase.output = output_node && outputs[*output_node] ? *outputs[*output_node] : Value();
  phase.trace = make_trace(options.trace_enabled, execution_id, program.id, limits, traces);
  if (const std::uint64_t held = limits.used_bytes(); held >= kReleaseInBackgroundBytes) {
    // Off this frame first: the background thread outlives it.
    support::release_in_background(
        std::vector<std::optional<Value>>(std::make_move_iterator(outputs.begin()),
                                          std::make_move_iterator(outputs.end())),
        held);
  }
  return phase;
}

ExecutionResult plain_failure(Error error, std::string execution_id,
                              std::shared_ptr<RunLimits> limits) {
  ExecutionResult result;
  result.error = std::move(error);
  result.execution_id = std::move(execution_id);
  result.duration_ms = limits->elapsed_ms();
  result.limits = std::move(limits);
  return result;
}

// The run of execute_with_options. `validation`, `plan` and `expressions` are computed or
// looked up here unless the caller has them already (a prepared program).
ExecutionResult run(const Program& program, const ProgramIndex& index, const Status* validation,
                    const RunPlan* plan, const nodes::ParsedExpressions* expressions,
                    const ObjectMap& inputs, const Context& context,
                    const ExecutionOptions& options) {
  const log::Field span_fields[] = {{"program_id", program.id},
                                    {"gas_limit", options.gas_limit},
                                    {"timeout_secs", options.timeout_secs}};
  const log::Span span{log::Level::Info, kTarget, "execute_with_options", span_fields};

  std::string execution_id = new_uuid_v7_text();
  if (const log::Sink* sink = log::sink_for(log::Level::Info)) {
    log::emit(sink, log::Level::Info, kTarget, "Starting program execution",
              {{"execution_id", execution_id}}, &span);
  }
  std::shared_ptr<RunLimits> limits = start_limits(options);

  if (validation != nullptr) {
    if (!validation->ok()) return plain_failure(validation->error(), execution_id, limits);
  } else if (Status valid = validate_program(program, index); !valid.ok()) {
    return plain_failure(std::move(valid).take_error(), execution_id, limits);
  }
  if (Status valid = validate_inputs(program, inputs); !valid.ok()) {
    return plain_failure(std::move(valid).take_error(), execution_id, limits);
  }
  if (!limits->surely_within_deadline()) {
    if (const Clock::time_point now = Clock::now(); limits->expired_at(now)) {
      return plain_failure(Error::timeout(limits->limit_ms, limits->elapsed_ms_at(now)),
                           execution_id, limits);
    }
  }

  NodePhase phase;
  std::optional<RunPlan> computed_plan;
  if (plan == nullptr) {
    Result<std::vector<std::size_t>> order = topological_order(program, index);
    if (order.ok()) {
      plan = &computed_plan.emplace(plan_run(program, index, std::move(order).value()));
    } else {
      phase.error = std::move(order).take_error();
    }
  }
  if (plan != nullptr) {
    // Everything the nodes build counts against this run's limits, on every thread.
    const RunLimitsScope scope(limits.get());
    phase = execute_nodes(program, index, *plan, expressions, inputs, context, options,
                          execution_id, *limits, span);
  }

  ExecutionResult result;
  result.success = !phase.error.has_value();
  result.output = std::move(phase.output);
  result.error = std::move(phase.error);
  result.execution_id = std::move(execution_id);
  result.duration_ms = limits->elapsed_ms();
  result.gas_used = phase.gas_used;
  result.trace = std::move(phase.trace);
  result.limits = std::move(limits);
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

RunPlan plan_run(const Program& program, const ProgramIndex& index,
                 std::vector<std::size_t> order) {
  return RunPlan{std::move(order), index.find_node(program, program.output_node_id)};
}

PreparedProgram prepare_program(Program program) {
  PreparedProgram prepared{std::move(program), {}, {}, {}, {}};
  prepared.index = ProgramIndex(prepared.program);
  prepared.validation = validate_program(prepared.program, prepared.index);
  if (prepared.validation.ok()) {
    // A valid program always orders; keep its plan for every run.
    Result<std::vector<std::size_t>> order = topological_order(prepared.program, prepared.index);
    if (order.ok()) {
      prepared.plan = plan_run(prepared.program, prepared.index, std::move(order).value());
      prepared.expressions = nodes::parse_expressions(prepared.program.nodes);
    }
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
  return run(program, index, nullptr, nullptr, nullptr, inputs, context, options);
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
    return run(prepared.program, prepared.index, &prepared.validation, nullptr, nullptr, inputs,
               context, options);
  }
  const nodes::ParsedExpressions* expressions =
      prepared.expressions.size() == prepared.program.nodes.size() ? &prepared.expressions
                                                                   : nullptr;
  return run(prepared.program, prepared.index, &prepared.validation, &prepared.plan, expressions,
             inputs, context, options);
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
