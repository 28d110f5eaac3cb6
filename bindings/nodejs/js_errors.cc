// js_errors.cc: status names and the one function that throws the addon's errors.
#include "js_errors.h"

#include <array>

namespace korvel::node {
namespace {

// Indexed by napi_status; the names are the statuses' own, in PascalCase.
constexpr std::array<std::string_view, 24> kStatusNames = {
    "Ok",                             // napi_ok
    "InvalidArg",                     // napi_invalid_arg
    "ObjectExpected",                 // napi_object_expected
    "StringExpected",                 // napi_string_expected
    "NameExpected",                   // napi_name_expected
    "FunctionExpected",               // napi_function_expected
    "NumberExpected",                 // napi_number_expected
    "BooleanExpected",                // napi_boolean_expected
    "ArrayExpected",                  // napi_array_expected
    "GenericFailure",                 // napi_generic_failure
    "PendingException",               // napi_pending_exception
    "Cancelled",                      // napi_cancelled
    "EscapeCalledTwice",              // napi_escape_called_twice
    "HandleScopeMismatch",            // napi_handle_scope_mismatch
    "CallbackScopeMismatch",          // napi_callback_scope_mismatch
    "QueueFull",                      // napi_queue_full
    "Closing",                        // napi_closing
    "BigintExpected",                 // napi_bigint_expected
    "DateExpected",                   // napi_date_expected
    "ArrayBufferExpected",            // napi_arraybuffer_expected
    "DetachableArraybufferExpected",  // napi_detachable_arraybuffer_expected
    "WouldDeadlock",                  // napi_would_deadlock
    "NoExternalBuffersAllowed",       // napi_no_external_buffers_allowed
    "CannotRunJs",                    // napi_cannot_run_js
};

}  // namespace

std::string_view status_name(napi_status status) {
  const auto index = static_cast<std::size_t>(status);
  return index < kStatusNames.size() ? kStatusNames[index] : "GenericFailure";
}

napi_value make_error(napi_env env, napi_status status, std::string_view message) {
  const std::string_view code = status_name(status);
  napi_value code_value;
  napi_value message_value;
  napi_value error;
  if (napi_create_string_utf8(env, code.data(), code.size(), &code_value) != napi_ok ||
      napi_create_string_utf8(env, message.data(), message.size(), &message_value) != napi_ok ||
      napi_create_error(env, code_value, message_value, &error) != napi_ok) {
    return nullptr;
  }
  return error;
}

void throw_error(napi_env env, napi_status status, std::string_view message) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value ignored;
    napi_get_and_clear_last_exception(env, &ignored);
  }
  napi_value error = make_error(env, status, message);
  if (error == nullptr) return;  // Node has an exception of its own pending (out of memory)
  napi_throw(env, error);
}

}  // namespace korvel::node
