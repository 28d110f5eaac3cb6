// error.h: Error, the one failure type of the engine, with its seven variants and records.
// Errors are plain self-contained values: copied or moved into results and traces, and
// safe to hand between threads. Building, modifying and printing an Error cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvel {

enum class ValidationErrorKind : std::uint8_t {
  InvalidJson,             // the document is not JSON of the expected shape
  InvalidSchema,           // a key, type or record of the document is wrong
  UnsupportedSpecVersion,  // the document's version is not one this engine runs
  UnknownNodeType,         // a node type name that does not exist
  InvalidEdgeReference,    // an edge names a node that does not exist
  InvalidInputPort,        // an input port name the target node does not have
  InvalidOutputPort,       // an output port name the source node does not have
  InvalidPort,             // a port that is wrong in some other way
  MissingRequiredPort,     // a required input port has no incoming edge
  CycleDetected,           // the edges form a cycle
  MissingOutputNode,       // the output node does not exist
  DuplicateNodeId,         // two nodes share an id
  DuplicateEdgeId,         // two edges share an id
  InvalidInputDefinition,  // an input value does not fit its declaration
  TooManyNodes,            // the program is over the node limit
  InvalidExpression,       // an expression in node data is not acceptable
};

enum class ExpressionErrorKind : std::uint8_t {
  ParseError,           // the text does not parse
  SyntaxError,          // the text parses but is not well formed here
  ForbiddenConstruct,   // a construct the language does not allow
  ForbiddenGlobal,      // a global name the language does not allow
  UnknownFunction,      // a call of something that is not a function
  UnknownBuiltin,       // a builtin name that does not exist
  InvalidMemberAccess,  // a member access that is not allowed
  ExpressionTooLong,    // the text is over the length limit
  NestingTooDeep,       // the expression nests deeper than the limit
  InvalidIdentifier,    // an identifier that is not acceptable
};

enum class RuntimeErrorKind : std::uint8_t {
  TypeError,          // an operand or argument of the wrong type
  DivisionByZero,     // division or remainder by zero
  UndefinedVariable,  // a name that the scope does not bind
  PropertyNotFound,   // a property that does not exist
  IndexOutOfBounds,   // a position past the end
  NullReference,      // a member access on null
  InvalidArgument,    // an argument of the right type with a wrong value
  ArraySizeExceeded,  // a list would grow beyond its limit
  RecursionLimit,     // evaluation nests deeper than the limit
  RegexError,         // a pattern that does not compile or run
  InternalError,      // a failure inside the engine
};

std::string_view kind_name(ValidationErrorKind kind);
std::string_view kind_name(ExpressionErrorKind kind);
std::string_view kind_name(RuntimeErrorKind kind);

struct ValidationError {
  ValidationErrorKind kind;
  std::string message;
  std::optional<std::string> node_id;
  std::optional<std::string> details;

  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

struct ExpressionError {
  ExpressionErrorKind kind;
  std::string message;
  std::optional<std::string> expression;  // the expression's source text
  std::optional<std::string> position;    // the id of the node that holds the expression

  friend bool operator==(const ExpressionError&, const ExpressionError&) = default;
};

struct RuntimeError {
  RuntimeErrorKind kind;
  std::string message;
  std::optional<std::string> node_id;
  std::vector<std::string> stack;  // frames, outermost first

  friend bool operator==(const RuntimeError&, const RuntimeError&) = default;
};

struct TimeoutError {
  std::uint64_t limit_ms;
  std::uint64_t elapsed_ms;
  std::optional<std::string> node_id;

  friend bool operator==(const TimeoutError&, const TimeoutError&) = default;
};

struct GasExhaustedError {
  std::uint64_t limit;
  std::uint64_t used;
  std::optional<std::string> node_id;

  friend bool operator==(const GasExhaustedError&, const GasExhaustedError&) = default;
};

struct MemoryError {
  std::uint64_t limit_bytes;
  std::uint64_t used_bytes;
  std::optional<std::string> node_id;

  friend bool operator==(const MemoryError&, const MemoryError&) = default;
};

struct IoError {
  std::string message;

  friend bool operator==(const IoError&, const IoError&) = default;
};

class Error {
 public:
  // The variant names, also written as the JSON tag "type".
  enum class Type : std::uint8_t {
    Validation,
    Expression,
    Runtime,
    Timeout,
    GasExhausted,
    Memory,
    Io
  };

  static Error validation(ValidationErrorKind kind, std::string message);
  static Error validation_at_node(ValidationErrorKind kind, std::string message,
                                  std::string node_id);
  static Error expression(ExpressionErrorKind kind, std::string message);
  static Error runtime(RuntimeErrorKind kind, std::string message);
  static Error runtime_at_node(RuntimeErrorKind kind, std::string message, std::string node_id);
  static Error timeout(std::uint64_t limit_ms, std::uint64_t elapsed_ms);
  static Error gas_exhausted(std::uint64_t limit, std::uint64_t used);
  static Error memory(std::uint64_t limit_bytes, std::uint64_t used_bytes);
  static Error io(std::string message);

  explicit Error(ValidationError record) : data_(std::move(record)) {}
  explicit Error(ExpressionError record) : data_(std::move(record)) {}
  explicit Error(RuntimeError record) : data_(std::move(record)) {}
  explicit Error(TimeoutError record) : data_(record) {}
  explicit Error(GasExhaustedError record) : data_(record) {}
  explicit Error(MemoryError record) : data_(record) {}
  explicit Error(IoError record) : data_(std::move(record)) {}

  // The same error with the node id stored: in `node_id`, or in `position` for Expression;
  // an Io error is returned unchanged. An id already present is replaced.
  [[nodiscard]] Error with_node_id(std::string node_id) &&;
  [[nodiscard]] Error with_node_id(std::string node_id) const&;

  Type type() const { return static_cast<Type>(data_.index()); }
  std::string_view type_name() const;

  // The record of one variant, or null for any other variant.
  const ValidationError* as_validation() const { return std::get_if<ValidationError>(&data_); }
  const ExpressionError* as_expression() const { return std::get_if<ExpressionError>(&data_); }
  const RuntimeError* as_runtime() const { return std::get_if<RuntimeError>(&data_); }
  const TimeoutError* as_timeout() const { return std::get_if<TimeoutError>(&data_); }
  const GasExhaustedError* as_gas_exhausted() const {
    return std::get_if<GasExhaustedError>(&data_);
  }
  const MemoryError* as_memory() const { return std::get_if<MemoryError>(&data_); }
  const IoError* as_io() const { return std::get_if<IoError>(&data_); }
  RuntimeError* as_runtime() { return std::get_if<RuntimeError>(&data_); }
  ExpressionError* as_expression() { return std::get_if<ExpressionError>(&data_); }

  // The message of the records that have one (Validation, Expression, Runtime, Io); empty
  // for the limit records.
  std::string_view message() const;

  // The text form: the variant's prefix followed by the record's text.
  std::string to_string() const;

  // The compact JSON form: "type" first, then the record's fields in declaration order,
  // absent optional fields and an empty stack omitted.
  void write_json(std::string& out) const;
  std::string to_json() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::variant<ValidationError, ExpressionError, RuntimeError, TimeoutError, GasExhaustedError,
               MemoryError, IoError>
      data_;
};

}  // namespace korvel
