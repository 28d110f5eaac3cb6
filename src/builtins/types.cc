// types.cc: the type-test builtins. Each reads one argument of any variant and never
// converts it; the only failure is a missing argument.
#include "builtins/args.h"
#include "builtins/builtins.h"

namespace korvel::builtins {
namespace {

constexpr std::string_view kTypeOf = "typeOf";
constexpr std::string_view kIsNull = "isNull";
constexpr std::string_view kIsString = "isString";
constexpr std::string_view kIsNumber = "isNumber";
constexpr std::string_view kIsBoolean = "isBoolean";
constexpr std::string_view kIsArray = "isArray";
constexpr std::string_view kIsObject = "isObject";

// The argument's type name: "null", "boolean", "decimal", "string", "datetime", "array" or
// "object".
Result<Value> type_of(std::span<const Value> args, const Context&) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(args, 0, kTypeOf));
  return Value::string(arg.type_name());
}

// true exactly when the argument is of variant `kind`.
template <const std::string_view& name, Value::Kind kind>
Result<Value> is_kind(std::span<const Value> args, const Context&) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(args, 0, name));
  return Value::boolean(arg.kind() == kind);
}

constexpr BuiltinEntry kTypesTable[] = {
    {kTypeOf, type_of},
    {kIsNull, is_kind<kIsNull, Value::Kind::Null>},
    {kIsString, is_kind<kIsString, Value::Kind::String>},
    {kIsNumber, is_kind<kIsNumber, Value::Kind::Decimal>},
    {kIsBoolean, is_kind<kIsBoolean, Value::Kind::Bool>},
    {kIsArray, is_kind<kIsArray, Value::Kind::Array>},
    {kIsObject, is_kind<kIsObject, Value::Kind::Object>},
};

}  // namespace

std::span<const BuiltinEntry> types_table() {
  return kTypesTable;
}

}  // namespace korvel::builtins
