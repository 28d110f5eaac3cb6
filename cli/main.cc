// main.cc: the `korvel` command. `korvel run` reads a program, its inputs and a context from
// files, runs it with the options given on the command line and prints the result record;
// `korvel validate` reads and validates a program. Exit status: 0 for a successful run or a
// valid program, 1 for a failed run or an invalid program, 2 for a bad command line or an
// input that cannot be read (with a one-line message on standard error).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args.h"
#include "batch.h"
#include "context/context.h"
#include "engine/engine.h"
#include "engine/json_call.h"
#include "files.h"
#include "log_sink.h"
#include "pretty_json.h"
#include "program/reader.h"
#include "trace_page.h"

namespace korvel::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void print_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

int fail_usage(std::string_view message) {
  std::string line = "korvel: ";
  line.append(message);
  print_line(stderr, line);
  return kExitUsage;
}

// The text of a file, or nothing after reporting why it cannot be read.
std::optional<std::string> read_or_report(const std::string& path, const Args& args) {
  Result<std::string> text = read_file_or_stdin(path, args.max_input_bytes);
  if (!text.ok()) {
    fail_usage(text.error().message());
    return std::nullopt;
  }
  return std::move(text).value();
}

int validate(const Args& args) {
  const std::optional<std::string> text = read_or_report(args.program_path, args);
  if (!text) return kExitUsage;
  Result<Program> program = read_program(*text);
  if (!program.ok()) {
    print_line(stdout, "Invalid program: " + std::string(program.error().message()));
    return kExitFailed;
  }
  const Status valid = program->validate();
  if (!valid.ok()) {
    print_line(stdout, valid.error().to_string());
    return kExitFailed;
  }
  print_line(stdout, "valid");
  return kExitOk;
}

// `run --inputs-lines`: the program and the context are read once; the lines stream through.
int run_lines(const Args& args) {
  const std::optional<std::string> program_text = read_or_report(args.program_path, args);
  if (!program_text) return kExitUsage;
  std::optional<std::string> context_text;
  if (args.context_path) {
    context_text = read_or_report(*args.context_path, args);
    if (!context_text) return kExitUsage;
  }
  Result<std::shared_ptr<const PreparedProgram>> program = read_prepared_program(*program_text);
  if (!program.ok()) {
    return fail_usage("Invalid program: " + std::string(program.error().message()));
  }
  BatchSettings settings;
  settings.options = args.options;
  settings.threads = args.threads;
  if (context_text) {
    Result<Context> context = read_context(*context_text);
    if (!context.ok()) {
      return fail_usage("Invalid context: " + std::string(context.error().message()));
    }
    settings.context = std::move(context).value();
  }
  settings.progress = isatty(fileno(stderr)) != 0 && isatty(fileno(stdout)) == 0;
  const bool from_stdin = *args.inputs_lines_path == "-";
  std::FILE* in = from_stdin ? stdin : std::fopen(args.inputs_lines_path->c_str(), "rb");
  if (in == nullptr) {
    return fail_usage("cannot read '" + *args.inputs_lines_path + "': " + std::strerror(errno));
  }
  std::optional<StderrLogSink> sink;
  if (args.log_level) sink.emplace(*args.log_level);
  const int status = run_batch(**program, in, stdout, settings);
  if (!from_stdin) std::fclose(in);
  return status;
}

int run(const Args& args) {
  if (args.inputs_lines_path) return run_lines(args);
  // Every file is read before anything is parsed, so a missing file is reported first.
  const std::optional<std::string> program_text = read_or_report(args.program_path, args);
  if (!program_text) return kExitUsage;
  std::optional<std::string> inputs_text = std::string("{}");
  if (args.inputs_path) inputs_text = read_or_report(*args.inputs_path, args);
  if (!inputs_text) return kExitUsage;
  std::optional<std::string> context_text;
  if (args.context_path) {
    context_text = read_or_report(*args.context_path, args);
    if (!context_text) return kExitUsage;
  }

  Result<Program> program = read_program(*program_text);
  if (!program.ok()) {
    return fail_usage("Invalid program: " + std::string(program.error().message()));
  }
  Result<ObjectMap> inputs = read_inputs(*inputs_text);
  if (!inputs.ok()) return fail_usage("Invalid inputs: " + std::string(inputs.error().message()));
  Result<Context> context = context_text ? read_context(*context_text) : Context::now();
  if (!context.ok()) {
    return fail_usage("Invalid context: " + std::string(context.error().message()));
  }

  std::optional<StderrLogSink> sink;
  if (args.log_level) sink.emplace(*args.log_level);
  // The trace page needs the trace; the printed record carries it only when asked for.
  ExecutionOptions options = args.options;
  if (args.html_path) options.trace_enabled = true;
  ExecutionResult result = Engine(options).execute(*program, *inputs, *context);
  sink.reset();

  if (args.html_path) {
    const Status written =
        write_file(*args.html_path, render_trace_page(*program_text, result.to_json()));
    if (!written.ok()) return fail_usage(written.error().message());
    if (!args.options.trace_enabled) result.trace.reset();
  }
  // The record written may be a failure even for a successful run (an output too large to
  // write within the run's limits): the exit status follows the record.
  std::string json;
  const bool succeeded = result.write_json(json);
  print_line(stdout, args.pretty ? pretty_json(json) : json);
  return succeeded ? kExitOk : kExitFailed;
}

int main_with_args(std::span<const std::string_view> argv) {
  const std::variant<Args, ArgsError> parsed = parse_args(argv);
  if (const auto* error = std::get_if<ArgsError>(&parsed)) return fail_usage(error->message);
  const Args& args = std::get<Args>(parsed);
  switch (args.command) {
    case Command::Help:
      std::fwrite(usage().data(), 1, usage().size(), stdout);
      return kExitOk;
    case Command::Run:
      return run(args);
    case Command::Validate:
      return validate(args);
  }
  return kExitUsage;
}

}  // namespace
}  // namespace korvel::cli

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    const int status = korvel::cli::main_with_args(args);
    if (std::fflush(stdout) != 0) return korvel::cli::fail_usage("cannot write the result");
    return status;
  } catch (const std::bad_alloc&) {
    return korvel::cli::fail_usage("out of memory");
  } catch (const std::exception& e) {
    return korvel::cli::fail_usage(std::string("internal error: ") + e.what());
  }
}
