// call_options.cc: one table of options, each read as a whole number or a boolean.
#include "call_options.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::node {
namespace {

// The largest integer a JavaScript number holds exactly.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// Chooses which JavaScript type `read_option` accepts for a key and which argument of `apply`
// carries the value.
enum class OptionKind : std::uint8_t { WholeNumber, Boolean };

// One entry per key of the options object. `apply` receives both a number and a flag but uses only
// the one its kind fills; the other arrives as 0 or false.
struct Option {
  const char* name;
  OptionKind kind;
  void (*apply)(ExecutionOptions& options, std::uint64_t number, bool flag);
};

// Keys are read in this order. A failure on one key stops the rest, so keys read before it have
// already been written into the caller's options.
constexpr Option kOptions[] = {
    {"gasLimit", OptionKind::WholeNumber,
     [](ExecutionOptions& options, std::uint64_t number, bool) { options.gas_limit = number; }},
    {"timeoutMs", OptionKind::WholeNumber,
     [](ExecutionOptions& options, std::uint64_t number, bool) { options.timeout_ms = number; }},
    {"memoryLimitBytes", OptionKind::WholeNumber,
     [](ExecutionOptions& options, std::uint64_t number, bool) {
       options.memory_limit_bytes = number;
     }},
    {"trace", OptionKind::Boolean,
     [](ExecutionOptions& options, std::uint64_t, bool flag) { options.trace_enabled = flag; }},
};

// Returns false so callers can write `return throw_type_error(...)` and report failure in one
// statement.
bool throw_type_error(napi_env env, const std::string& message) {
  napi_throw_type_error(env, "InvalidArg", message.c_str());
  return false;
}

// An absent key reads as undefined and leaves `options` as it was. A null value is not undefined,
// so it fails the type check. A failed Node-API call returns false without throwing an error of
// its own.
bool read_option(napi_env env, napi_value holder, const Option& option, ExecutionOptions& options) {
  napi_value value;
  if (napi_get_named_property(env, holder, option.name, &value) != napi_ok) return false;
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return false;
  if (type == napi_undefined) return true;
  const std::string name = std::string("options.") + option.name;
  switch (option.kind) {
    case OptionKind::Boolean: {
      if (type != napi_boolean) return throw_type_error(env, name + " must be a boolean");
      bool flag = false;
      if (napi_get_value_bool(env, value, &flag) != napi_ok) return false;
      option.apply(options, 0, flag);
      return true;
    }
    case OptionKind::WholeNumber: {
      if (type != napi_number) return throw_type_error(env, name + " must be a number");
      double number = 0;
      if (napi_get_value_double(env, value, &number) != napi_ok) return false;
      // The negated comparison also rejects NaN, since every comparison with NaN is false.
      // Examples: -1 and Infinity fail the range test, 2^53 exceeds kMaxSafeInteger, and 1.5 fails
      // the trunc test.
      if (!(number >= 0 && number <= kMaxSafeInteger) || std::trunc(number) != number) {
        const std::string message = name + " must be a whole number from 0 to 9007199254740991";
        napi_throw_range_error(env, "InvalidArg", message.c_str());
        return false;
      }
      // Exact, because the number is a whole value within 0..2^53-1.
      option.apply(options, static_cast<std::uint64_t>(number), false);
      return true;
    }
  }
  // Reached only for a kind the switch does not handle.
  return false;
}

}  // namespace

bool read_call_options(napi_env env, napi_value value, ExecutionOptions& options) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return false;
  // Both undefined and null mean no options and leave `options` untouched.
  if (type == napi_undefined || type == napi_null) return true;
  if (type != napi_object) return throw_type_error(env, "options must be an object");
  // `options` is not reset first, so every key the object lacks keeps the value the caller put
  // there.
  for (const Option& option : kOptions) {
    if (!read_option(env, value, option, options)) return false;
  }
  return true;
}

}  // namespace korvel::node
