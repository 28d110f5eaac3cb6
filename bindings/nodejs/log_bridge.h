// log_bridge.h: delivers the engine's log events to JavaScript callbacks. Each Node.js
// environment (the main thread, each worker thread) may register one callback with a level;
// while any is registered, one process-wide engine sink copies every event at or above a
// callback's level and queues it to that callback's thread through a thread-safe function,
// so events from any thread (runs, parallel workers, async runs) arrive on the JavaScript
// thread that registered. With no callback registered, no sink is installed and logging
// costs the engine nothing.
#pragma once

#include <node_api.h>

namespace korvel::node {

// setLogSink(callback, level?): registers `callback` for this environment at `level` ("error",
// "warn", "info" (default), "debug" or "trace"), replacing an earlier one; null or undefined
// removes it. Throws a TypeError or RangeError naming the bad argument.
napi_value set_log_sink(napi_env env, napi_callback_info info);

}  // namespace korvel::node
