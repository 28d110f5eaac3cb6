// args.cc: the argument rules and their messages.
#include "builtins/args.h"

#include <string>

#include "support/digits.h"

namespace korvel::builtins {
namespace {

// Builds messages such as "Function 'round' argument 2 must be a number" for index 1; `what` must
// bring its own leading space.
Error argument_error(RuntimeErrorKind kind, std::string_view name, std::size_t index,
                     std::string_view what) {
  std::string message = "Function '";
  message += name;
  message += "' argument ";
  message += std::to_string(index + 1);
  message += what;
  return Error::runtime(kind, std::move(message));
}

}  // namespace

Result<std::reference_wrapper<const Value>> require_arg(std::span<const Value> args,
                                                        std::size_t index, std::string_view name) {
  if (index < args.size()) return std::cref(args[index]);
  // A missing argument names the count the call needed: index 2 gives "requires at least 3
  // argument(s)".
  std::string message = "Function '";
  message += name;
  message += "' requires at least ";
  message += std::to_string(index + 1);
  message += " argument(s)";
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

Result<std::string_view> require_string(std::span<const Value> args, std::size_t index,
                                        std::string_view name) {
  // A missing argument fails here with InvalidArgument before the type is looked at, so TypeError
  // means only a present argument of the wrong variant.
  ASSIGN_OR_RETURN(const Value& arg, require_arg(args, index, name));
  if (auto text = arg.as_str()) return *text;
  return argument_error(RuntimeErrorKind::TypeError, name, index, " must be a string");
}

Result<Decimal> require_decimal(std::span<const Value> args, std::size_t index,
                                std::string_view name) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(args, index, name));
  // Fast path: a decimal argument is itself.
  if (const Decimal* d = arg.as_decimal()) return *d;
  // Any value that to_decimal cannot convert ends in a TypeError.
  if (auto d = arg.to_decimal()) return *d;
  return argument_error(RuntimeErrorKind::TypeError, name, index, " must be a number");
}

const Value* optional_arg(const BuiltinCall& call, std::size_t index) {
  // Null counts as absent, the same as an index past the end.
  if (index >= call.args.size() || call.args[index].is_null()) return nullptr;
  return &call.args[index];
}

std::string_view optional_string(const BuiltinCall& call, std::size_t index,
                                 std::string_view fallback) {
  if (index < call.args.size()) {
    // This never fails: a present argument of another variant falls through to `fallback`.
    if (auto text = call.args[index].as_str()) return *text;
  }
  return fallback;
}

std::optional<std::uint64_t> decimal_as_unsigned(const Decimal& d, std::uint64_t max) {
  // Fast path: a non-negative integer of scale 0 is its own text.
  if (d.scale() == 0 && !d.is_negative()) {
    // The coefficient is checked against `max` before the cast, so a larger value gives nothing
    // and is not cut down.
    if (d.coefficient() > max) return std::nullopt;
    return static_cast<std::uint64_t>(d.coefficient());
  }
  // Any other scale or sign goes through the text form, so scale 1's "12.0" and "-1" do not read.
  return support::read_unsigned(d.to_string(), max);
}

std::optional<std::uint64_t> optional_unsigned(const BuiltinCall& call, std::size_t index,
                                               std::uint64_t max) {
  if (index >= call.args.size()) return std::nullopt;
  const Decimal* d = call.args[index].as_decimal();
  // A string such as "2" is not converted here, unlike in require_decimal, and gives nothing.
  if (d == nullptr) return std::nullopt;
  return decimal_as_unsigned(*d, max);
}

}  // namespace korvel::builtins
