// records.cc: ValueType::matches, the test of a value against a declared input type.
#include "program/records.h"

namespace korvel {

bool value_type_matches(ValueType type, const Value& value) {
  switch (type) {
    case ValueType::Any:
      return true;
    case ValueType::Null:
      return value.is_null();
    case ValueType::Boolean:
      return value.is_bool();
    case ValueType::Number:
    case ValueType::Decimal:
      return value.is_decimal();
    case ValueType::String:
      return value.is_string();
    case ValueType::DateTime:
      return value.is_datetime();
    case ValueType::Array:
      return value.is_array();
    case ValueType::Object:
      return value.is_object();
  }
  return false;
}

}  // namespace korvel
