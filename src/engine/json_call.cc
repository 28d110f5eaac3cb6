// json_call.cc: the call with JSON texts, and the read-program cache behind it.
#include "engine/json_call.h"

#include <array>
#include <new>

#include "program/footprint.h"
#include "program/reader.h"
#include "support/background_release.h"
#include "support/text_cache.h"
#include "value/block_memory.h"
#include "value/json.h"

namespace korvel {
namespace {

// Inputs and results of at least this many bytes are freed on the background thread once the
// result text is written, so the call answers without waiting for their teardown.
constexpr std::size_t kReleaseInBackgroundBytes = std::size_t{256} << 10;

// Bounds of the read-program cache.
constexpr std::size_t kCachedPrograms = 256;
constexpr std::size_t kCachedProgramBytes = 64 << 20;
// The bytes a prepared program holds: its records, index, order and parsed expressions, and
// the shared block.
std::size_t prepared_bytes(const PreparedProgram& prepared) {
  std::size_t expression_bytes =
      prepared.expressions.capacity() * sizeof(nodes::ParsedExpressions::value_type);
  for (std::size_t i = 0; i < prepared.expressions.size(); ++i) {
    if (prepared.expressions[i]) {
      expression_bytes += evaluator::parsed_bytes(*prepared.program.nodes[i].data.expression);
    }
  }
  return sizeof(PreparedProgram) + 32 + program_heap_bytes(prepared.program) +
         prepared.index.heap_bytes() + prepared.plan.order.capacity() * sizeof(std::size_t) +
         expression_bytes +
         (prepared.validation.ok() ? 0 : prepared.validation.error().message().size());
}

support::TextCache<PreparedProgram>& program_cache() {
  static support::TextCache<PreparedProgram> cache(kCachedPrograms, kCachedProgramBytes);
  return cache;
}

CallOutcome failed(CallArgument argument, std::string_view message) {
  return CallOutcome{CallFailure{argument, std::string(message)}, {}};
}

}  // namespace

std::string CallFailure::prefixed_message() const {
  static constexpr std::array<std::string_view, 4> kPrefixes = {
      "Invalid program: ", "Invalid inputs: ", "Invalid context: ", "Serialization error: "};
  std::string text(kPrefixes[static_cast<std::size_t>(argument)]);
  text += message;
  return text;
}

Result<ObjectMap> read_inputs(std::string_view inputs_json) {
  return json::parse_object_entries(inputs_json);
}

Result<std::shared_ptr<const PreparedProgram>> read_prepared_program(std::string_view text) {
  if (auto cached = program_cache().find(text)) return cached;
  ASSIGN_OR_RETURN(Program program, read_program(text));
  auto prepared = std::make_shared<const PreparedProgram>(prepare_program(std::move(program)));
  program_cache().insert(text, prepared, prepared_bytes(*prepared));
  return prepared;
}

CallOutcome execute_json(const Engine& engine, std::string_view program_json,
                         std::string_view inputs_json,
                         std::optional<std::string_view> context_json) {
  try {
    Result<std::shared_ptr<const PreparedProgram>> prepared = read_prepared_program(program_json);
    if (!prepared.ok()) return failed(CallArgument::Program, prepared.error().message());
    return execute_prepared_json(engine, **prepared, inputs_json, context_json);
  } catch (const std::bad_alloc&) {
    // Allocation is the one failure that surfaces as an exception; report it at the boundary.
    return failed(CallArgument::Result, "out of memory");
  }
}

CallOutcome execute_prepared_json(const Engine& engine, const PreparedProgram& prepared,
                                  std::string_view inputs_json,
                                  std::optional<std::string_view> context_json) {
  try {
    // The context is read first, outside the mark below: it is kept for the next call with
    // the same text. The inputs, the values the run makes and its result end with the call.
    Result<Context> context = context_json ? read_context(*context_json) : Context::now();
    const TransientBlocks transient;
    Result<ObjectMap> inputs = read_inputs(inputs_json);
    if (!inputs.ok()) return failed(CallArgument::Inputs, inputs.error().message());
    if (!context.ok()) return failed(CallArgument::Context, context.error().message());

    ExecutionResult result = engine.execute_prepared(prepared, *inputs, *context);
    CallOutcome outcome;
    result.write_json(outcome.result_json);
    const std::size_t held = inputs_json.size() + (result.limits ? result.limits->used_bytes() : 0);
    if (held >= kReleaseInBackgroundBytes) {
      support::release_in_background(std::move(*inputs), held);
      support::release_in_background(std::move(result), held);
    }
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed(CallArgument::Result, "out of memory");
  }
}

}  // namespace korvel
