// args.cc: the argument rules and their messages.
#include "builtins/args.h"

#include <string>

namespace korvel::builtins {
namespace {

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
  std::string message = "Function '";
  message += name;
  message += "' requires at least ";
  message += std::to_string(index + 1);
  message += " argument(s)";
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

Result<std::string_view> require_string(std::span<const Value> args, std::size_t index,
                                        std::string_view name) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(args, index, name));
  if (auto text = arg.as_str()) return *text;
  return argument_error(RuntimeErrorKind::TypeError, name, index, " must be a string");
}

Result<Decimal> require_decimal(std::span<const Value> args, std::size_t index,
                                std::string_view name) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(args, index, name));
  // Fast path: a decimal argument is itself.
  if (const Decimal* d = arg.as_decimal()) return *d;
  if (auto d = arg.to_decimal()) return *d;
  return argument_error(RuntimeErrorKind::TypeError, name, index, " must be a number");
}

}  // namespace korvel::builtins
