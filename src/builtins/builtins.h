// builtins.h: BUILTINS, the registry of the builtin functions that expressions call by name.
// Each family (types, utils, ...) defines its functions in its own file, which ends with one
// constexpr table of entries; the registry is built from those tables once, thread-safely,
// on first use, and is read-only afterwards. A lookup never fails: an unknown name is null.
#pragma once

#include <span>
#include <string_view>

#include "context/context.h"
#include "error/result.h"
#include "value/value.h"

namespace korvel::builtins {

// One call of a builtin: the evaluated arguments (in call order), the run's context and the
// name under which the builtin reports argument failures (its registered name, unless its
// entry says otherwise). Everything is borrowed from the caller for the call's duration.
struct BuiltinCall {
  std::span<const Value> args;
  const Context& context;
  std::string_view name;
};

// Every builtin reads its call and returns one value or one Error. Builtins keep no state
// and never change their arguments.
using BuiltinFn = Result<Value> (*)(const BuiltinCall& call);

// One registered builtin: its exact, case-sensitive name, its function and, when it reports
// under another name (toNumber reports as "toDecimal"), that name.
struct BuiltinEntry {
  std::string_view name;
  BuiltinFn fn;
  std::string_view reports_as = {};

  std::string_view reported_name() const { return reports_as.empty() ? name : reports_as; }
};

// Calls `entry` with `args` and `context`, naming it as its entry says.
inline Result<Value> call_entry(const BuiltinEntry& entry, std::span<const Value> args,
                                const Context& context) {
  return entry.fn(BuiltinCall{args, context, entry.reported_name()});
}

// The family tables, each defined at the end of its family's file.
std::span<const BuiltinEntry> types_table();
std::span<const BuiltinEntry> utils_table();
std::span<const BuiltinEntry> math_table();
std::span<const BuiltinEntry> objects_table();
std::span<const BuiltinEntry> strings_table();
std::span<const BuiltinEntry> regex_table();
std::span<const BuiltinEntry> collections_table();
std::span<const BuiltinEntry> datetime_table();

// Every registered entry, ordered for lookup (by name length, then bytes). Built on the
// first call of this or find_builtin; creation is thread-safe.
std::span<const BuiltinEntry> registry();

// The builtin registered under exactly `name`, or null when there is none.
const BuiltinEntry* find_builtin(std::string_view name);

}  // namespace korvel::builtins
