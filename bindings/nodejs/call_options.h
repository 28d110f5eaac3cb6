// call_options.h: reads the per-call options object of executeWith and executeAsync:
// {gasLimit, timeoutMs, memoryLimitBytes, trace}, every key optional. A bad options object
// throws a TypeError (wrong JavaScript type) or a RangeError (a number out of range) whose
// message names the option, and reading returns false.
#pragma once

#include <node_api.h>

#include "engine/engine.h"

namespace korvel::node {

// Applies the options in `value` (undefined and null mean none) to `options`.
bool read_call_options(napi_env env, napi_value value, ExecutionOptions& options);

}  // namespace korvel::node
