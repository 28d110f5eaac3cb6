// js_errors.h: the errors that the addon throws into JavaScript. Each is an Error made with
// napi_create_error whose `code` is the name of a Node-API status ("InvalidArg",
// "StringExpected", "GenericFailure") and whose message is fixed by the caller.
// Throwing cannot fail in a way the caller could act on; a failed throw leaves Node's own.
#pragma once

#include <node_api.h>

#include <string_view>

namespace korvel::node {

// The PascalCase name of a Node-API status, such as "StringExpected" for
// napi_string_expected; "GenericFailure" for a status this table does not know.
std::string_view status_name(napi_status status);

// An Error with code status_name(status) and `message` (for rejecting a promise), or null
// when it cannot be made (Node then has an exception of its own pending).
napi_value make_error(napi_env env, napi_status status, std::string_view message);

// Throws an Error with code status_name(status) and `message`. Any exception already
// pending is cleared first, so the caller's error is the one JavaScript sees.
void throw_error(napi_env env, napi_status status, std::string_view message);

}  // namespace korvel::node
