// types.cc: the type-test builtins: typeOf, isNull, isString, isNumber, isBoolean, isArray,
// isObject. Each reads one argument of any variant and never converts it.
#include "builtins/args.h"
#include "builtins/builtins.h"

namespace korvel::builtins {
namespace {

// The argument's type name: "null", "boolean", "decimal", "string", "datetime", "array" or
// "object".
Result<Value> type_of(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  return Value::string(arg.type_name());
}

// true exactly when the argument is of variant `kind`.
template <Value::Kind kind>
Result<Value> is_kind(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  return Value::boolean(arg.kind() == kind);
}

constexpr BuiltinEntry kTypesTable[] = {
    {"typeOf", type_of},
    {"isNull", is_kind<Value::Kind::Null>},
    {"isString", is_kind<Value::Kind::String>},
    {"isNumber", is_kind<Value::Kind::Decimal>},
    {"isBoolean", is_kind<Value::Kind::Bool>},
    {"isArray", is_kind<Value::Kind::Array>},
    {"isObject", is_kind<Value::Kind::Object>},
};

}  // namespace

std::span<const BuiltinEntry> types_table() {
  return kTypesTable;
}

}  // namespace korvel::builtins
