// args.h: the command line of `korvel`: the command (run, validate, help), its file
// arguments and the run options. Parsing never exits or prints; a bad command line comes
// back as an ArgsError holding a one-line message.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/engine.h"
#include "files.h"
#include "support/log.h"

namespace korvel::cli {

enum class Command : std::uint8_t {
  Help,      // print the usage text
  Run,       // run a program and print its result record
  Validate,  // read and validate a program
};

struct Args {
  Command command = Command::Help;
  std::string program_path;                 // "-" reads standard input
  std::optional<std::string> inputs_path;   // absent: the inputs are {}
  std::optional<std::string> context_path;  // absent: a context made from the clock
  ExecutionOptions options;
  std::optional<log::Level> log_level;           // absent: no log output
  bool pretty = false;                           // indent the result record
  std::optional<std::string> html_path;          // also write the run's trace page there
  std::optional<std::string> inputs_lines_path;  // run once per line of inputs ("-": stdin)
  std::size_t threads = 0;                       // threads of a lines run; 0: one per core
  std::uint64_t max_input_bytes = kDefaultMaxInputBytes;  // the largest file read
};

struct ArgsError {
  std::string message;
};

// Parses the arguments after the program name.
std::variant<Args, ArgsError> parse_args(std::span<const std::string_view> args);

// The usage text, ending with a line break.
std::string_view usage();

}  // namespace korvel::cli
