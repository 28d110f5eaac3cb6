// engine.h: Engine, which runs one validated program on inputs and a context and always
// answers with an ExecutionResult (output or error, execution id, duration, gas, trace).
// Reads the program, inputs and context; keeps nothing between runs. Never fails as a whole:
// every failure of a run is reported inside its result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/context.h"
#include "error/error.h"
#include "nodes/nodes.h"
#include "program/index.h"
#include "program/records.h"
#include "value/datetime.h"
#include "value/limits.h"
#include "value/value.h"

namespace korvel {

// The limits of a run. timeout_secs x 1000 must fit in 64 bits and gas_limit must stay at
// least 10 below the largest 64-bit value.
struct ExecutionOptions {
  std::uint64_t gas_limit = 1000000;  // the most gas the run may use
  // Checked after validation, before every node, after the last, and between the steps of
  // the loops inside nodes.
  std::uint64_t timeout_secs = 5;
  bool trace_enabled = false;  // whether the result carries an ExecutionTrace
  // The most bytes of strings, arrays, objects and texts the run may hold at once (the
  // inputs and the program are not counted).
  std::uint64_t memory_limit_bytes = std::uint64_t{256} << 20;
  // A time limit in milliseconds that replaces timeout_secs when set (hosts that give each
  // call its own limit, such as the Node binding's per-call options).
  std::optional<std::uint64_t> timeout_ms;

  // The run's time limit in milliseconds.
  std::uint64_t limit_ms() const {
    if (timeout_ms) return *timeout_ms;
    return timeout_secs > UINT64_MAX / 1000 ? UINT64_MAX : timeout_secs * 1000;
  }
};

struct NodeTrace {
  std::string node_id;
  NodeType node_type;
  std::uint64_t duration_ms = 0;
  ObjectMap inputs;             // the port values the node received
  std::optional<Value> output;  // only for a node that succeeded
};

struct ExecutionTrace {
  std::string execution_id;
  std::string program_id;
  DateTime start_time;
  DateTime end_time;
  std::uint64_t duration_ms = 0;
  std::vector<NodeTrace> nodes;  // in the order the nodes ran
};

struct ExecutionResult {
  bool success = false;
  std::optional<Value> output;  // present exactly when success
  std::optional<Error> error;   // present exactly when !success
  std::string execution_id;
  std::uint64_t duration_ms = 0;
  std::uint64_t gas_used = 0;
  std::optional<ExecutionTrace> trace;
  // The run's limits, which also bound the writing of this record (null: unbounded).
  std::shared_ptr<const RunLimits> limits;

  // Compact JSON: "success", "output" | "error", "executionId", "durationMs", "gasUsed",
  // then "trace" when present. When the text would pass the run's deadline or memory
  // budget, or memory runs out, the record written is instead the failure with that error
  // (no output, no trace). Returns the "success" of the record written, which callers that
  // report the outcome (an exit status) should use rather than `success`.
  bool write_json(std::string& out) const;
  std::string to_json() const;
};

// What every run of a valid program follows: its nodes in run order and the output node.
struct RunPlan {
  std::vector<std::size_t> order;  // node positions in run order
  std::optional<std::size_t> output_node;
};

// The plan of a valid program with its run order.
RunPlan plan_run(const Program& program, const ProgramIndex& index, std::vector<std::size_t> order);

// A program read and checked once, for runs that reuse it (see program_cache.h).
// `validation` is the outcome of Program::validate; when validation succeeded, `plan` holds
// the topological order and `expressions` the parsed expression text of each node.
struct PreparedProgram {
  Program program;
  Status validation;
  ProgramIndex index;
  RunPlan plan;
  nodes::ParsedExpressions expressions;
};

// Builds a PreparedProgram: validates and orders `program` once.
PreparedProgram prepare_program(Program program);

class Engine {
 public:
  Engine() = default;  // the default options
  explicit Engine(const ExecutionOptions& options) : options_(options) {}

  const ExecutionOptions& options() const { return options_; }

  ExecutionResult execute(const Program& program, const ObjectMap& inputs,
                          const Context& context) const;
  ExecutionResult execute_with_options(const Program& program, const ObjectMap& inputs,
                                       const Context& context,
                                       const ExecutionOptions& options) const;

  // The same runs on a prepared program: validation and ordering are taken from it, with
  // results identical to execute().
  ExecutionResult execute_prepared(const PreparedProgram& prepared, const ObjectMap& inputs,
                                   const Context& context) const;
  ExecutionResult execute_prepared_with_options(const PreparedProgram& prepared,
                                                const ObjectMap& inputs, const Context& context,
                                                const ExecutionOptions& options) const;

 private:
  ExecutionOptions options_;
};

// Checks the caller's inputs against the program's declarations, in declaration order.
Status validate_inputs(const Program& program, const ObjectMap& inputs);

}  // namespace korvel
