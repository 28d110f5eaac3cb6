// args.cc: one table of run options, each with its parser.
#include "args.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "log_sink.h"

namespace korvel::cli {
namespace {

// The text `usage()` returns.
constexpr std::string_view kUsage =
    "Usage:\n"
    "  korvel run PROGRAM.json [options]   run a program and print its result record\n"
    "  korvel validate PROGRAM.json        read and validate a program\n"
    "  korvel --help                       show this text\n"
    "\n"
    "Options of run:\n"
    "  --inputs FILE       the inputs, a JSON object (\"-\" reads standard input; default {})\n"
    "  --context FILE      the context, JSON (default: the current time, a new causation id)\n"
    "  --trace             record a trace of every node in the result\n"
    "  --gas-limit N       the most gas the run may use (default 1000000)\n"
    "  --timeout SECONDS   the run's time limit in whole seconds (default 5)\n"
    "  --log LEVEL         write engine events as JSON lines to standard error\n"
    "                      (error, warn, info, debug or trace)\n"
    "  --pretty            indent the result record\n"
    "  --html FILE         also write a self-contained HTML page of the run's trace\n"
    "  --inputs-lines FILE run once per line: each line an inputs object (JSON lines; \"-\"\n"
    "                      reads standard input), one result record per line in order\n"
    "  --threads N         threads for --inputs-lines (default: one per core)\n"
    "  --memory-limit BYTES\n"
    "                      the most memory the run's values may take (default: the\n"
    "                      engine's own limit)\n"
    "\n"
    "Options of run and validate:\n"
    "  --max-input-bytes N the largest program, inputs or context file read, in bytes\n"
    "                      (default 67108864, 64 MiB); a larger file is refused\n"
    "\n"
    "Exit status: 0 when the run succeeded (or the program is valid), 1 when it failed\n"
    "(its result is still printed), 2 for a bad command line or an unreadable file.\n";

// The largest values the engine supports: gas_limit + 10 and timeout_secs * 1000 must fit.
constexpr std::uint64_t kMaxGasLimit = std::numeric_limits<std::uint64_t>::max() - 10;
// Integer division keeps timeout_secs * 1000 from overflowing: max / 1000 = 18446744073709551.
constexpr std::uint64_t kMaxTimeoutSecs = std::numeric_limits<std::uint64_t>::max() / 1000;

// Reads a whole unsigned decimal number no larger than `max`.
std::optional<std::uint64_t> read_count(std::string_view text, std::uint64_t max) {
  // `from_chars` on an unsigned type accepts neither a sign nor leading spaces, and reports
  // overflow as an error. The `stop != end` test rejects trailing characters. Examples: "5" gives
  // 5, while "-1", "+5", "1e3" and "10s" all give nothing.
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || number > max) return std::nullopt;
  return number;
}

// Applies an option's value to `args`; returns an error message, or nothing.
using Apply = std::optional<std::string> (*)(Args& args, std::string_view value);

// One command-line option: its spelling, whether it consumes a value, and the function that stores
// it into Args.
struct RunOption {
  std::string_view name;
  bool takes_value;
  // When false, `parse_args` reports the option as unknown for validate.
  bool for_validate;  // also an option of validate, not only of run
  Apply apply;
};

// The array size must equal the number of entries. An option given twice is applied twice, so the
// last value wins.
constexpr std::array<RunOption, 12> kRunOptions = {
    {
        {"--inputs", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           args.inputs_path = std::string(value);
           return std::nullopt;
         }},
        {"--context", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           args.context_path = std::string(value);
           return std::nullopt;
         }},
        {"--trace", false, false,
         [](Args& args, std::string_view) -> std::optional<std::string> {
           args.options.trace_enabled = true;
           return std::nullopt;
         }},
        {"--gas-limit", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           const auto count = read_count(value, kMaxGasLimit);
           if (!count) {
             return "--gas-limit takes a whole number from 0 to " + std::to_string(kMaxGasLimit) +
                    ", not '" + std::string(value) + "'";
           }
           args.options.gas_limit = *count;
           return std::nullopt;
         }},
        {"--timeout", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           const auto count = read_count(value, kMaxTimeoutSecs);
           if (!count) {
             return "--timeout takes whole seconds from 0 to " + std::to_string(kMaxTimeoutSecs) +
                    ", not '" + std::string(value) + "'";
           }
           args.options.timeout_secs = *count;
           return std::nullopt;
         }},
        {"--log", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           // The optional is assigned even when the name is unknown. On failure it is left empty
           // and the error is returned.
           args.log_level = log_level_from_name(value);
           if (!args.log_level) {
             return "--log takes error, warn, info, debug or trace, not '" + std::string(value) +
                    "'";
           }
           return std::nullopt;
         }},
        {"--pretty", false, false,
         [](Args& args, std::string_view) -> std::optional<std::string> {
           args.pretty = true;
           return std::nullopt;
         }},
        {"--memory-limit", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           // The whole 64-bit range, 0 included, is accepted.
           const auto count = read_count(value, std::numeric_limits<std::uint64_t>::max());
           if (!count) {
             return "--memory-limit takes a whole number of bytes, not '" + std::string(value) +
                    "'";
           }
           args.options.memory_limit_bytes = *count;
           return std::nullopt;
         }},
        {"--max-input-bytes", true, true,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           // 0 is accepted here as well.
           const auto count = read_count(value, std::numeric_limits<std::uint64_t>::max());
           if (!count) {
             return "--max-input-bytes takes a whole number of bytes, not '" + std::string(value) +
                    "'";
           }
           args.max_input_bytes = *count;
           return std::nullopt;
         }},
        {"--html", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           args.html_path = std::string(value);
           return std::nullopt;
         }},
        {"--inputs-lines", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           args.inputs_lines_path = std::string(value);
           return std::nullopt;
         }},
        {"--threads", true, false,
         [](Args& args, std::string_view value) -> std::optional<std::string> {
           // 0 is refused because `parse_args` treats `threads == 0` as not given; see the
           // `--threads goes with --inputs-lines` check.
           const auto count = read_count(value, 1024);
           if (!count || *count == 0) {
             return "--threads takes a whole number from 1 to 1024, not '" + std::string(value) +
                    "'";
           }
           args.threads = static_cast<std::size_t>(*count);
           return std::nullopt;
         }},
    }};

// Returns a pointer into the static table, or null for an unknown name.
const RunOption* find_option(std::string_view name) {
  for (const RunOption& option : kRunOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The bare word "help" also counts, so `korvel run help` prints help instead of reading a program
// named help.
bool is_help(std::string_view arg) {
  return arg == "--help" || arg == "-h" || arg == "help";
}

}  // namespace

std::string_view usage() {
  return kUsage;
}

// Returns the first error found, scanning left to right. Paths equal to "-" mean standard input,
// and at most one source may use it.
std::variant<Args, ArgsError> parse_args(std::span<const std::string_view> argv) {
  Args args;
  if (argv.empty()) return ArgsError{"no command given (try 'korvel --help')"};
  for (const std::string_view arg : argv) {
    // This returns before the command is checked, so Args keeps its default command even when the
    // command word is unknown.
    if (is_help(arg)) return args;  // --help anywhere wins
  }

  const std::string_view command = argv.front();
  if (command == "run") {
    args.command = Command::Run;
  } else if (command == "validate") {
    args.command = Command::Validate;
  } else {
    return ArgsError{"unknown command '" + std::string(command) + "' (try 'korvel --help')"};
  }

  bool have_program = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view arg = argv[i];
    // Only "--" arguments are options. "-" alone, or any single-dash word, is taken as the program
    // path. "--" by itself becomes an unknown option.
    if (arg.size() > 1 && arg.starts_with("--")) {
      // Example: "--gas-limit=5" gives name "--gas-limit" and value "5". "--inputs=" gives an
      // empty value. Without '=', the value is the next argument.
      const std::size_t equals = arg.find('=');
      const std::string_view name = arg.substr(0, equals);
      const RunOption* option = find_option(name);
      if (option == nullptr || (args.command != Command::Run && !option->for_validate)) {
        return ArgsError{"unknown option '" + std::string(name) + "' for " + std::string(command)};
      }
      std::string_view value;
      if (option->takes_value) {
        if (equals != std::string_view::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < argv.size()) {
          // The next argument is consumed even when it starts with "--": `--inputs --trace` makes
          // "--trace" the inputs path.
          value = argv[++i];
        } else {
          return ArgsError{std::string(name) + " needs a value"};
        }
      } else if (equals != std::string_view::npos) {
        return ArgsError{std::string(name) + " takes no value"};
      }
      if (auto error = option->apply(args, value)) return ArgsError{std::move(*error)};
    } else if (!have_program) {
      args.program_path = std::string(arg);
      have_program = true;
    } else {
      return ArgsError{"unexpected argument '" + std::string(arg) + "'"};
    }
  }
  if (!have_program) return ArgsError{std::string(command) + " needs a PROGRAM.json file"};
  // These three pairwise checks let at most one of program, inputs and context read standard
  // input.
  if (args.program_path == "-" && args.inputs_path == "-") {
    return ArgsError{"the program and the inputs cannot both come from standard input"};
  }
  if (args.program_path == "-" && args.context_path == "-") {
    return ArgsError{"the program and the context cannot both come from standard input"};
  }
  if (args.inputs_path == "-" && args.context_path == "-") {
    return ArgsError{"the inputs and the context cannot both come from standard input"};
  }
  // `--inputs-lines` replaces `--inputs` and runs many times, so it cannot share standard input,
  // take `--inputs`, or write one HTML page.
  if (args.inputs_lines_path) {
    if (args.inputs_path) return ArgsError{"--inputs and --inputs-lines cannot be used together"};
    if (args.html_path)
      return ArgsError{"--html writes the page of one run, not of --inputs-lines"};
    if (*args.inputs_lines_path == "-" && (args.program_path == "-" || args.context_path == "-")) {
      return ArgsError{
          "only one of the program, the context and the inputs lines can come "
          "from standard input"};
    }
  } else if (args.threads != 0) {
    return ArgsError{"--threads goes with --inputs-lines"};
  }
  return args;
}

}  // namespace korvel::cli
