// error.cc: Error constructors, kind names, the text form and the JSON form.
#include "error/error.h"

#include <array>

#include "support/json_text.h"
#include "support/utf8.h"

namespace korvel {
namespace {

// Indexed by the underlying value of ValidationErrorKind, so the names must stay in the enum's
// declaration order, one for each of its 16 enumerators. A new kind added to the enum without a
// name here makes kind_name read past the array or return the wrong name.
constexpr std::array<std::string_view, 16> kValidationKindNames = {"InvalidJson",
                                                                   "InvalidSchema",
                                                                   "UnsupportedSpecVersion",
                                                                   "UnknownNodeType",
                                                                   "InvalidEdgeReference",
                                                                   "InvalidInputPort",
                                                                   "InvalidOutputPort",
                                                                   "InvalidPort",
                                                                   "MissingRequiredPort",
                                                                   "CycleDetected",
                                                                   "MissingOutputNode",
                                                                   "DuplicateNodeId",
                                                                   "DuplicateEdgeId",
                                                                   "InvalidInputDefinition",
                                                                   "TooManyNodes",
                                                                   "InvalidExpression"};

// Same rule for ExpressionErrorKind: one name for each of its 10 enumerators, in declaration
// order.
constexpr std::array<std::string_view, 10> kExpressionKindNames = {
    "ParseError",      "SyntaxError",      "ForbiddenConstruct",  "ForbiddenGlobal",
    "UnknownFunction", "UnknownBuiltin",   "InvalidMemberAccess", "ExpressionTooLong",
    "NestingTooDeep",  "InvalidIdentifier"};

// Same rule for RuntimeErrorKind: one name for each of its 11 enumerators, in declaration order.
constexpr std::array<std::string_view, 11> kRuntimeKindNames = {
    "TypeError",        "DivisionByZero", "UndefinedVariable", "PropertyNotFound",
    "IndexOutOfBounds", "NullReference",  "InvalidArgument",   "ArraySizeExceeded",
    "RecursionLimit",   "RegexError",     "InternalError"};

// Indexed by the variant index of data_, so the order must match both the variant's alternatives
// and Error::Type.
constexpr std::array<std::string_view, 7> kTypeNames = {
    "Validation", "Expression", "Runtime", "Timeout", "GasExhausted", "Memory", "Io"};

// Expressions longer than this many bytes are cut in the text form.
constexpr std::size_t kShownExpressionBytes = 50;
// 47 bytes plus the three dots appended after them make 50, so a cut expression never shows more
// than the whole-text limit. For a 60-byte expression, the first 47 bytes are shown (fewer if a
// multibyte character straddles byte 47), followed by "...".
constexpr std::size_t kCutExpressionBytes = 47;

// The first `limit` bytes of `text`, moved back to the start of a UTF-8 character.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t limit) {
  return text.substr(0, support::floor_char_boundary(text, limit));
}

// For example, kind "TypeError" and message "bad operand" give "[TypeError] bad operand".
void append_kind_and_message(std::string& out, std::string_view kind, std::string_view message) {
  out += '[';
  out += kind;
  out += "] ";
  out += message;
}

// Used by the validation and runtime texts, for example " (at node 'n1')". Nothing is written when
// there is no id.
void append_node_in_parentheses(std::string& out, const std::optional<std::string>& node_id) {
  if (!node_id) return;
  out += " (at node '";
  out += *node_id;
  out += "')";
}

// This form has no parentheses, because in the limit texts the parentheses already hold the
// numbers.
void append_node_plain(std::string& out, const std::optional<std::string>& node_id) {
  if (!node_id) return;
  out += " at node '";
  out += *node_id;
  out += '\'';
}

// For example, a gas limit of 1000 with 1200 used at node "n3" gives "Gas limit exceeded (1000
// limit, 1200 used) at node 'n3'".
void append_limit_text(std::string& out, std::string_view what, std::uint64_t limit,
                       std::string_view limit_unit, std::uint64_t used, std::string_view used_unit,
                       const std::optional<std::string>& node_id) {
  out += what;
  out += " (";
  support::append_uint(out, limit);
  out += limit_unit;
  out += ", ";
  support::append_uint(out, used);
  out += used_unit;
  out += ')';
  append_node_plain(out, node_id);
}

// Writes `,"name":` and then the value, for the JSON form.
void json_key(std::string& out, std::string_view name) {
  // Starts with a comma because every field follows "type", which write_json always writes first.
  // The name is appended as is, so callers pass plain ASCII literals.
  out += ",\"";
  out += name;
  out += "\":";
}
void json_text_field(std::string& out, std::string_view name, std::string_view text) {
  json_key(out, name);
  support::append_json_string(out, text);
}
void json_optional_field(std::string& out, std::string_view name,
                         const std::optional<std::string>& text) {
  // An absent value writes neither key nor value, rather than null.
  if (text) json_text_field(out, name, *text);
}
void json_uint_field(std::string& out, std::string_view name, std::uint64_t number) {
  json_key(out, name);
  support::append_uint(out, number);
}

// Merges the lambdas into one visitor for std::visit. Overload resolution then prefers an exact
// record type over a generic `auto` lambda.
template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
// Lets `Overloaded{...}` deduce its template arguments from the lambdas.
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace

std::string_view kind_name(ValidationErrorKind kind) {
  // The enum's underlying value is used directly as the position in the name table.
  return kValidationKindNames[static_cast<std::size_t>(kind)];
}
std::string_view kind_name(ExpressionErrorKind kind) {
  return kExpressionKindNames[static_cast<std::size_t>(kind)];
}
std::string_view kind_name(RuntimeErrorKind kind) {
  return kRuntimeKindNames[static_cast<std::size_t>(kind)];
}

// None of these factories set `details`, and each leaves the node id empty unless its name ends in
// _at_node.
Error Error::validation(ValidationErrorKind kind, std::string message) {
  return Error(ValidationError{kind, std::move(message), std::nullopt, std::nullopt});
}
Error Error::validation_at_node(ValidationErrorKind kind, std::string message,
                                std::string node_id) {
  return Error(ValidationError{kind, std::move(message), std::move(node_id), std::nullopt});
}
Error Error::expression(ExpressionErrorKind kind, std::string message) {
  // Both the expression text and `position` start empty. with_node_id fills `position`.
  return Error(ExpressionError{kind, std::move(message), std::nullopt, std::nullopt});
}
Error Error::runtime(RuntimeErrorKind kind, std::string message) {
  // Starts with an empty stack, so neither the text nor the JSON form shows a stack until frames
  // are added through as_runtime.
  return Error(RuntimeError{kind, std::move(message), std::nullopt, {}});
}
Error Error::runtime_at_node(RuntimeErrorKind kind, std::string message, std::string node_id) {
  return Error(RuntimeError{kind, std::move(message), std::move(node_id), {}});
}
Error Error::timeout(std::uint64_t limit_ms, std::uint64_t elapsed_ms) {
  // The limit records start without a node id; with_node_id adds one later.
  return Error(TimeoutError{limit_ms, elapsed_ms, std::nullopt});
}
Error Error::gas_exhausted(std::uint64_t limit, std::uint64_t used) {
  return Error(GasExhaustedError{limit, used, std::nullopt});
}
Error Error::memory(std::uint64_t limit_bytes, std::uint64_t used_bytes) {
  return Error(MemoryError{limit_bytes, used_bytes, std::nullopt});
}
Error Error::io(std::string message) {
  return Error(IoError{std::move(message)});
}

Error Error::with_node_id(std::string node_id) && {
  // ExpressionError keeps its node id in `position`, and IoError has no node field, so both get
  // their own lambdas. The generic lambda covers Validation, Runtime, Timeout, GasExhausted and
  // Memory, which all have `node_id`. A new record without that field would stop this from
  // compiling.
  std::visit(Overloaded{
                 [&](ExpressionError& e) { e.position = std::move(node_id); },
                 [](IoError&) {},
                 [&](auto& e) { e.node_id = std::move(node_id); },
             },
             data_);
  // Moving out of *this is sound because this overload is only called on an rvalue.
  return std::move(*this);
}

Error Error::with_node_id(std::string node_id) const& {
  // Copies first and applies the rvalue overload to the copy, so the original error stays
  // unchanged.
  return Error(*this).with_node_id(std::move(node_id));
}

std::string_view Error::type_name() const {
  // Uses the same index that type() casts, so type_name and type() always agree.
  return kTypeNames[data_.index()];
}

std::string_view Error::message() const {
  // The generic lambda catches Timeout, GasExhausted and Memory, which have no message. The
  // returned view points into this Error and is only valid while the Error lives unchanged.
  return std::visit(Overloaded{
                        [](const ValidationError& e) -> std::string_view { return e.message; },
                        [](const ExpressionError& e) -> std::string_view { return e.message; },
                        [](const RuntimeError& e) -> std::string_view { return e.message; },
                        [](const IoError& e) -> std::string_view { return e.message; },
                        [](const auto&) -> std::string_view { return {}; },
                    },
                    data_);
}

std::string Error::to_string() const {
  std::string out;
  std::visit(Overloaded{
                 [&](const ValidationError& e) {
                   out += "Validation error: ";
                   append_kind_and_message(out, kind_name(e.kind), e.message);
                   append_node_in_parentheses(out, e.node_id);
                 },
                 [&](const ExpressionError& e) {
                   out += "Expression error: ";
                   append_kind_and_message(out, kind_name(e.kind), e.message);
                   // Without an expression text, the text ends after the message. `position` never
                   // appears in the text form.
                   if (!e.expression) return;
                   out += " in expression: ";
                   // For example, an expression of exactly 50 bytes is shown whole, while one of
                   // 51 bytes becomes 47 bytes plus "...".
                   if (e.expression->size() <= kShownExpressionBytes) {
                     out += *e.expression;
                   } else {
                     out += cut_at_char_boundary(*e.expression, kCutExpressionBytes);
                     out += "...";
                   }
                 },
                 [&](const RuntimeError& e) {
                   out += "Runtime error: ";
                   append_kind_and_message(out, kind_name(e.kind), e.message);
                   append_node_in_parentheses(out, e.node_id);
                   // For example, the stack {"main", "f"} appends a new line followed by "  Stack:
                   // main -> f".
                   if (e.stack.empty()) return;
                   out += "\n  Stack: ";
                   for (std::size_t i = 0; i < e.stack.size(); ++i) {
                     if (i > 0) out += " -> ";
                     out += e.stack[i];
                   }
                 },
                 [&](const TimeoutError& e) {
                   out += "Timeout: ";
                   // For example, a 5000 ms limit with 5123 ms elapsed gives "Timeout: Execution
                   // exceeded timeout (5000 ms limit, 5123 ms elapsed)".
                   append_limit_text(out, "Execution exceeded timeout", e.limit_ms, " ms limit",
                                     e.elapsed_ms, " ms elapsed", e.node_id);
                 },
                 [&](const GasExhaustedError& e) {
                   out += "Gas exhausted: ";
                   append_limit_text(out, "Gas limit exceeded", e.limit, " limit", e.used, " used",
                                     e.node_id);
                 },
                 [&](const MemoryError& e) {
                   out += "Memory limit: ";
                   // For example, a 1024-byte limit with 2048 bytes used gives "Memory limit:
                   // Memory limit exceeded (1024 bytes limit, 2048 bytes used)".
                   append_limit_text(out, "Memory limit exceeded", e.limit_bytes, " bytes limit",
                                     e.used_bytes, " bytes used", e.node_id);
                 },
                 [&](const IoError& e) {
                   out += "I/O error: ";
                   // The I/O text has no kind and no node, only the message.
                   out += e.message;
                 },
             },
             data_);
  return out;
}

void Error::write_json(std::string& out) const {
  // "type" is written first and unconditionally, which is what lets json_key always begin with a
  // comma.
  out += "{\"type\":";
  support::append_json_string(out, type_name());
  std::visit(Overloaded{
                 [&](const ValidationError& e) {
                   json_text_field(out, "kind", kind_name(e.kind));
                   json_text_field(out, "message", e.message);
                   // The keys follow the record's declaration order: kind, message, node_id,
                   // details.
                   json_optional_field(out, "node_id", e.node_id);
                   json_optional_field(out, "details", e.details);
                 },
                 [&](const ExpressionError& e) {
                   json_text_field(out, "kind", kind_name(e.kind));
                   json_text_field(out, "message", e.message);
                   // The holding node's id is written under "position", the field where
                   // with_node_id stores it.
                   json_optional_field(out, "expression", e.expression);
                   json_optional_field(out, "position", e.position);
                 },
                 [&](const RuntimeError& e) {
                   json_text_field(out, "kind", kind_name(e.kind));
                   json_text_field(out, "message", e.message);
                   json_optional_field(out, "node_id", e.node_id);
                   // An empty stack is omitted entirely rather than written as [].
                   if (e.stack.empty()) return;
                   json_key(out, "stack");
                   out += '[';
                   for (std::size_t i = 0; i < e.stack.size(); ++i) {
                     if (i > 0) out += ',';
                     support::append_json_string(out, e.stack[i]);
                   }
                   out += ']';
                 },
                 [&](const TimeoutError& e) {
                   // The limit numbers are written as unquoted JSON integers.
                   json_uint_field(out, "limit_ms", e.limit_ms);
                   json_uint_field(out, "elapsed_ms", e.elapsed_ms);
                   json_optional_field(out, "node_id", e.node_id);
                 },
                 [&](const GasExhaustedError& e) {
                   json_uint_field(out, "limit", e.limit);
                   json_uint_field(out, "used", e.used);
                   json_optional_field(out, "node_id", e.node_id);
                 },
                 [&](const MemoryError& e) {
                   json_uint_field(out, "limit_bytes", e.limit_bytes);
                   json_uint_field(out, "used_bytes", e.used_bytes);
                   json_optional_field(out, "node_id", e.node_id);
                 },
                 // No form is fixed for Io errors, and the engine never raises one; the
                 // message is written like the other records' messages.
                 [&](const IoError& e) { json_text_field(out, "message", e.message); },
             },
             data_);
  // Closes the object that was opened together with "type".
  out += '}';
}

std::string Error::to_json() const {
  std::string out;
  // write_json appends to its argument, so starting from an empty string makes the result exactly
  // one object.
  write_json(out);
  return out;
}

}  // namespace korvel
