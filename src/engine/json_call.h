// json_call.h: one engine call with every argument as JSON text, as hosts make it: read the
// program (through the read-program cache), the inputs and the context, run, write the result.
// Reading failures are reported with which argument failed, before anything runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace korvel {

// Which part of a call failed: one of the three arguments could not be read, or the
// result could not be written.
enum class CallArgument : std::uint8_t {
  Program,  // "Invalid program: "
  Inputs,   // "Invalid inputs: "
  Context,  // "Invalid context: "
  Result,   // "Serialization error: "
};

struct CallFailure {
  CallArgument argument;
  std::string message;  // the reader's message, without the prefix

  // The message with its prefix, such as "Invalid inputs: ...".
  std::string prefixed_message() const;
};

// Reads the inputs text: a JSON object from input name to value (later duplicates win).
Result<ObjectMap> read_inputs(std::string_view inputs_json);

// Reads a program text through the process-wide read-program cache: a text seen before (in
// full, not only its hash) skips reading, validation and ordering. Read failures are not
// cached. The cache is bounded by entries and bytes and safe to use from any thread.
Result<std::shared_ptr<const PreparedProgram>> read_prepared_program(std::string_view text);

// Reads the arguments in the order program, inputs, context (no context text: Context::now),
// runs the program and returns the result as compact JSON text, or the first reading failure.
// The program text goes through the process-wide read-program cache.
struct CallOutcome {
  std::optional<CallFailure> failure;
  std::string result_json;  // set when there is no failure
};
CallOutcome execute_json(const Engine& engine, std::string_view program_json,
                         std::string_view inputs_json,
                         std::optional<std::string_view> context_json);

// The same call on a program read before (read_prepared_program): reads the inputs and the
// context and runs, with the results and failures execute_json gives for that program's text.
CallOutcome execute_prepared_json(const Engine& engine, const PreparedProgram& prepared,
                                  std::string_view inputs_json,
                                  std::optional<std::string_view> context_json);

}  // namespace korvel
