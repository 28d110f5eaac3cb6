// args.h: the three argument rules through which every builtin reads its arguments.
// Each takes the argument list, a zero-based position and the builtin's registered name, and
// gives what the builtin needs or a runtime Error: InvalidArgument when the argument is
// missing, TypeError when it has the wrong type. Messages count positions from 1.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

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

}  // namespace korvel::builtins
