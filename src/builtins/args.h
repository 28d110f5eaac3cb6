// args.h: the three argument rules through which every builtin reads its arguments.
// Each takes the argument list, a zero-based position and the builtin's registered name, and
// gives what the builtin needs or a runtime Error: InvalidArgument when the argument is
// missing, TypeError when it has the wrong type. Messages count positions from 1.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "builtins/builtins.h"
#include "error/result.h"
#include "value/value.h"

namespace korvel::builtins {

// The argument at `index`, of any variant (null included).
Result<std::reference_wrapper<const Value>> require_arg(std::span<const Value> args,
                                                        std::size_t index, std::string_view name);

// The text of the argument at `index`, which must be a string (nothing is converted). The
// view lives as long as the argument.
Result<std::string_view> require_string(std::span<const Value> args, std::size_t index,
                                        std::string_view name);

// The argument at `index` as a decimal: a decimal itself, true 1 and false 0, a string that
// reads as a decimal. Null is not a number here.
Result<Decimal> require_decimal(std::span<const Value> args, std::size_t index,
                                std::string_view name);

// The same rules on a call record, naming the builtin as the call does.
inline Result<std::reference_wrapper<const Value>> require_arg(const BuiltinCall& call,
                                                               std::size_t index) {
  return require_arg(call.args, index, call.name);
}
inline Result<std::string_view> require_string(const BuiltinCall& call, std::size_t index) {
  // Fast path: a string argument, read here without the checks' calls.
  if (index < call.args.size() && call.args[index].is_string()) return *call.args[index].as_str();
  return require_string(call.args, index, call.name);
}
inline Result<Decimal> require_decimal(const BuiltinCall& call, std::size_t index) {
  return require_decimal(call.args, index, call.name);
}

// The argument at `index` when it is present and not null; null otherwise. For optional
// arguments of any variant.
const Value* optional_arg(const BuiltinCall& call, std::size_t index);

// The text of an optional text argument: the argument at `index` when it is a string;
// `fallback` when it is missing or of any other variant (which counts as absent).
std::string_view optional_string(const BuiltinCall& call, std::size_t index,
                                 std::string_view fallback);

// A decimal's text form read as an unsigned integer no larger than `max` (an optional '+'
// and digits only): 12 gives 12, while 12.0, 2.5 and -1 give nothing.
std::optional<std::uint64_t> decimal_as_unsigned(const Decimal& d, std::uint64_t max);

// An optional integer argument read that way: the argument at `index` when it is a decimal
// whose text reads as an unsigned integer no larger than `max`; nothing when it is missing,
// not a decimal, or its text does not read (round's places, parseInt's radix).
std::optional<std::uint64_t> optional_unsigned(const BuiltinCall& call, std::size_t index,
                                               std::uint64_t max);

}  // namespace korvel::builtins
