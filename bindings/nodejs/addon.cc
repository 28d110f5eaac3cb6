// addon.cc: the korvel_node addon. Exports the class RuntimeEngine, which wraps one Engine
// with the default options; its `execute(programJson, inputsJson, contextJson?)` runs a
// program synchronously and returns the result record as JSON text. Every engine lives
// exactly as long as the object that wraps it; the one per-environment state is AddonState,
// the argument buffers, freed with the environment.
// Reading failures and misuse are thrown as Errors with a status-name `code`; a failed run
// is not thrown, it is a result with "success" false.
#include <napi.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "call_options.h"
#include "engine/engine.h"
#include "engine/json_call.h"
#include "js_errors.h"
#include "js_strings.h"
#include "log_bridge.h"

namespace korvel::node {
namespace {

// Marks objects made by RuntimeEngine's constructor. The class's method already refuses
// receivers that its constructor did not make (a TypeError from the JavaScript engine); the
// tag makes `execute` safe on its own: it never unwraps a native pointer that another class
// attached to an object.
constexpr napi_type_tag kEngineTag = {0x6b6f7276656c5f6eULL, 0x52756e74696d6545ULL};

// The parameter names, used in conversion messages.
constexpr std::string_view kArgumentNames[] = {"programJson", "inputsJson", "contextJson"};

class RuntimeEngine : public Napi::ObjectWrap<RuntimeEngine> {
 public:
  static Napi::Function define(Napi::Env env);

  // Arguments are ignored; the engine runs with the default options.
  explicit RuntimeEngine(const Napi::CallbackInfo& info);

  const Engine& engine() const { return engine_; }

 private:
  Engine engine_;
};

std::string_view type_name(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "unknown";
  switch (type) {
    case napi_undefined:
      return "undefined";
    case napi_null:
      return "null";
    case napi_boolean:
      return "boolean";
    case napi_number:
      return "number";
    case napi_string:
      return "string";
    case napi_symbol:
      return "symbol";
    case napi_object:
      return "object";
    case napi_function:
      return "function";
    case napi_external:
      return "external";
    case napi_bigint:
      return "bigint";
  }
  return "unknown";
}

// What the addon keeps per Node.js environment: the buffers that hold the three argument
// texts during a call. A call runs to its end before the next can start on the same
// environment, so one set serves every engine of the environment.
struct AddonState {
  TextBuffer arguments[3];
  Napi::FunctionReference prepared_constructor;  // the PreparedProgram class
};

// Buffers up to this size stay for the next call (a fresh one would cost its page faults
// again on every call with inputs of a few megabytes); larger ones are freed after the call
// that grew them. Only the pages a text has used take memory.
constexpr std::size_t kKeptBufferBytes = std::size_t{16} << 20;

// Reads argument `index` as a string into its buffer; on failure throws the conversion
// error (or an out-of-memory error) and returns false.
bool read_string_argument(napi_env env, napi_value value, std::size_t index, TextBuffer& buffer,
                          std::string_view& text) {
  const napi_status status = buffer.read(env, value, text);
  if (status == napi_ok) return true;
  std::string message;
  if (status == napi_generic_failure) {
    message = "Out of memory while reading ";
    message.append(kArgumentNames[index]);
  } else {
    message = "Expected a string for ";
    message.append(kArgumentNames[index]);
    if (index == 2) message.append(" (or null or undefined)");
    message.append(", got ").append(type_name(env, value));
  }
  throw_error(env, status, message);
  return false;
}

// The engine behind `self`, or null after throwing when `self` is not a RuntimeEngine.
const Engine* engine_of(napi_env env, napi_value self) {
  napi_valuetype type = napi_undefined;
  bool tagged = false;
  if (napi_typeof(env, self, &type) != napi_ok || type != napi_object ||
      napi_check_object_type_tag(env, self, &kEngineTag, &tagged) != napi_ok || !tagged) {
    throw_error(env, napi_invalid_arg, "execute must be called on a RuntimeEngine");
    return nullptr;
  }
  void* native = nullptr;
  if (napi_unwrap(env, self, &native) != napi_ok || native == nullptr) {
    throw_error(env, napi_invalid_arg, "execute must be called on a RuntimeEngine");
    return nullptr;
  }
  // The wrap holds the ObjectWrap base; step down to the class it belongs to.
  return &static_cast<RuntimeEngine*>(static_cast<Napi::ObjectWrap<RuntimeEngine>*>(native))
              ->engine();
}

// The argument texts of one call, viewing the environment's buffers.
struct CallTexts {
  std::string_view program_json;
  std::string_view inputs_json;
  std::optional<std::string_view> context_json;
};

// Reads the three arguments into the environment's buffers; false after throwing.
bool read_arguments(napi_env env, const napi_value* argv, AddonState& state, CallTexts& texts) {
  if (!read_string_argument(env, argv[0], 0, state.arguments[0], texts.program_json) ||
      !read_string_argument(env, argv[1], 1, state.arguments[1], texts.inputs_json)) {
    return false;
  }
  napi_valuetype context_type = napi_undefined;
  if (napi_typeof(env, argv[2], &context_type) != napi_ok) return false;
  if (context_type != napi_undefined && context_type != napi_null) {
    std::string_view context_text;
    if (!read_string_argument(env, argv[2], 2, state.arguments[2], context_text)) return false;
    texts.context_json = context_text;
  }
  return true;
}

// Runs one call; the exceptions that can still escape (allocation) become a failure.
CallOutcome run_call(const Engine& engine, std::string_view program_json,
                     std::string_view inputs_json, std::optional<std::string_view> context_json) {
  try {
    return execute_json(engine, program_json, inputs_json, context_json);
  } catch (const std::bad_alloc&) {
    return CallOutcome{CallFailure{CallArgument::Result, "out of memory"}, {}};
  } catch (const std::exception& e) {
    return CallOutcome{
        CallFailure{CallArgument::Result, std::string("internal error: ") + e.what()}, {}};
  }
}

// The status code of a failed call: reading failures are the caller's bad arguments; a
// writing failure is the engine's.
napi_status failure_status(const CallFailure& failure) {
  return failure.argument == CallArgument::Result ? napi_generic_failure : napi_invalid_arg;
}

// The result text as a JavaScript string (`result_json` may be rewritten in the process);
// null with `message` set when it cannot be one.
napi_value result_string(napi_env env, std::string& result_json, std::string& message) {
  const std::size_t bytes = result_json.size();
  napi_value result;
  if (make_string(env, result_json, &result) == napi_ok) return result;
  // The only way to get here is a text longer than a JavaScript string may be.
  message = "Serialization error: the result is " + std::to_string(bytes) +
            " bytes of JSON, more than a JavaScript string can hold";
  return nullptr;
}

// Reads the arguments, runs the call and returns the result text, or null after throwing.
napi_value read_and_run(napi_env env, const Engine& engine, const napi_value* argv,
                        AddonState& state) {
  CallTexts texts;
  if (!read_arguments(env, argv, state, texts)) return nullptr;
  CallOutcome outcome = run_call(engine, texts.program_json, texts.inputs_json, texts.context_json);
  if (outcome.failure) {
    throw_error(env, failure_status(*outcome.failure), outcome.failure->prefixed_message());
    return nullptr;
  }
  std::string message;
  napi_value result = result_string(env, outcome.result_json, message);
  if (result == nullptr) throw_error(env, napi_generic_failure, message);
  return result;
}

// Runs `body` with the call's arguments read from `info` (up to four) and the receiver's
// engine, then lets the argument buffers shrink.
template <typename Body>
napi_value with_call(napi_env env, napi_callback_info info, Body body) {
  std::size_t argc = 4;
  napi_value argv[4];  // napi_get_cb_info fills missing arguments with undefined
  napi_value self;
  if (napi_get_cb_info(env, info, &argc, argv, &self, nullptr) != napi_ok) return nullptr;
  const Engine* engine = engine_of(env, self);
  if (engine == nullptr) return nullptr;
  AddonState& state = *Napi::Env(env).GetInstanceData<AddonState>();
  napi_value result = body(*engine, argv, state);
  for (TextBuffer& buffer : state.arguments)
    buffer.shrink(kKeptBufferBytes);
  return result;
}

// RuntimeEngine.prototype.execute(programJson, inputsJson, contextJson?).
napi_value execute(napi_env env, napi_callback_info info) {
  return with_call(env, info,
                   [env](const Engine& engine, const napi_value* argv, AddonState& state) {
                     return read_and_run(env, engine, argv, state);
                   });
}

// RuntimeEngine.prototype.executeWith(programJson, inputsJson, contextJson, options): one run
// with its own limits and trace setting.
napi_value execute_with(napi_env env, napi_callback_info info) {
  return with_call(
      env, info,
      [env](const Engine& engine, const napi_value* argv, AddonState& state) -> napi_value {
        ExecutionOptions options = engine.options();
        if (!read_call_options(env, argv[3], options)) return nullptr;
        return read_and_run(env, Engine(options), argv, state);
      });
}

// One run off the JavaScript thread: its own copies of the texts, its options, its outcome.
struct AsyncCall {
  Engine engine;
  std::string program_json;
  std::string inputs_json;
  std::optional<std::string> context_json;
  CallOutcome outcome;
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
};

void run_async_call(napi_env, void* data) {
  AsyncCall& call = *static_cast<AsyncCall*>(data);
  std::optional<std::string_view> context;
  if (call.context_json) context = *call.context_json;
  call.outcome = run_call(call.engine, call.program_json, call.inputs_json, context);
}

void settle_async_call(napi_env env, napi_status status, void* data) {
  std::unique_ptr<AsyncCall> call(static_cast<AsyncCall*>(data));
  napi_delete_async_work(env, call->work);
  if (env == nullptr) return;  // the environment is going away
  napi_value settled = nullptr;
  bool fulfilled = false;
  if (status != napi_ok) {
    settled = make_error(env, status, "the run was cancelled");
  } else if (call->outcome.failure) {
    settled = make_error(env, failure_status(*call->outcome.failure),
                         call->outcome.failure->prefixed_message());
  } else {
    std::string message;
    settled = result_string(env, call->outcome.result_json, message);
    fulfilled = settled != nullptr;
    if (!fulfilled) settled = make_error(env, napi_generic_failure, message);
  }
  if (settled == nullptr) return;  // Node has an exception of its own pending
  if (fulfilled) {
    napi_resolve_deferred(env, call->deferred, settled);
  } else {
    napi_reject_deferred(env, call->deferred, settled);
  }
}

// RuntimeEngine.prototype.executeAsync(programJson, inputsJson, contextJson?, options?): a
// Promise of the result text. The texts are copied before it returns; the run happens on
// the libuv thread pool. Bad arguments and options reject the promise as `execute` throws.
napi_value execute_async(napi_env env, napi_callback_info info) {
  napi_value promise = nullptr;
  napi_deferred deferred = nullptr;
  if (napi_create_promise(env, &deferred, &promise) != napi_ok) return nullptr;
  napi_value outcome = with_call(
      env, info,
      [&](const Engine& engine, const napi_value* argv, AddonState& state) -> napi_value {
        ExecutionOptions options = engine.options();
        CallTexts texts;
        if (!read_call_options(env, argv[3], options) || !read_arguments(env, argv, state, texts)) {
          return nullptr;
        }
        auto call = std::make_unique<AsyncCall>(AsyncCall{Engine(options),
                                                          std::string(texts.program_json),
                                                          std::string(texts.inputs_json),
                                                          std::nullopt,
                                                          {},
                                                          deferred,
                                                          nullptr});
        if (texts.context_json) call->context_json = std::string(*texts.context_json);
        napi_value name;
        if (napi_create_string_utf8(env, "korvel.executeAsync", NAPI_AUTO_LENGTH, &name) !=
                napi_ok ||
            napi_create_async_work(env, nullptr, name, run_async_call, settle_async_call,
                                   call.get(), &call->work) != napi_ok) {
          return nullptr;
        }
        if (napi_queue_async_work(env, call->work) != napi_ok) {
          napi_delete_async_work(env, call->work);
          return nullptr;
        }
        call.release();  // settle_async_call owns it now
        return promise;
      });
  if (outcome != nullptr) return outcome;
  // A bad receiver, argument or option: the pending exception rejects the promise.
  bool pending = false;
  napi_value error = nullptr;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending &&
      napi_get_and_clear_last_exception(env, &error) == napi_ok) {
    napi_reject_deferred(env, deferred, error);
    return promise;
  }
  return nullptr;
}

// A program read and checked once by RuntimeEngine.prototype.prepare, run many times with the
// engine's options: the per-call reading, hashing and cache lookup of the program text are
// gone, and every result and thrown error is that of `execute` on the same text.
class JsPreparedProgram : public Napi::ObjectWrap<JsPreparedProgram> {
 public:
  static Napi::Function define(Napi::Env env);
  explicit JsPreparedProgram(const Napi::CallbackInfo& info)
      : Napi::ObjectWrap<JsPreparedProgram>(info) {}

  void attach(std::shared_ptr<const PreparedProgram> program, const ExecutionOptions& options) {
    program_ = std::move(program);
    engine_ = Engine(options);
  }

 private:
  // prepared.execute(inputsJson, contextJson?).
  Napi::Value execute(const Napi::CallbackInfo& info);

  std::shared_ptr<const PreparedProgram> program_;
  Engine engine_;
};

Napi::Value JsPreparedProgram::execute(const Napi::CallbackInfo& info) {
  napi_env env = info.Env();
  if (program_ == nullptr) {
    throw_error(env, napi_invalid_arg,
                "execute must be called on a program made by RuntimeEngine.prototype.prepare");
    return Napi::Value();
  }
  AddonState& state = *Napi::Env(env).GetInstanceData<AddonState>();
  // The inputs and the context take the argument positions 1 and 2 in messages.
  const napi_value argv[3] = {nullptr, info[0], info[1]};
  std::string_view inputs_json;
  napi_value result = nullptr;
  if (read_string_argument(env, argv[1], 1, state.arguments[1], inputs_json)) {
    std::optional<std::string_view> context_json;
    napi_valuetype context_type = napi_undefined;
    bool ok = napi_typeof(env, argv[2], &context_type) == napi_ok;
    if (ok && context_type != napi_undefined && context_type != napi_null) {
      std::string_view context_text;
      ok = read_string_argument(env, argv[2], 2, state.arguments[2], context_text);
      context_json = context_text;
    }
    if (ok) {
      CallOutcome outcome;
      try {
        outcome = execute_prepared_json(engine_, *program_, inputs_json, context_json);
      } catch (const std::exception& e) {
        outcome = CallOutcome{CallFailure{CallArgument::Result, e.what()}, {}};
      }
      if (outcome.failure) {
        throw_error(env, failure_status(*outcome.failure), outcome.failure->prefixed_message());
      } else {
        std::string message;
        result = result_string(env, outcome.result_json, message);
        if (result == nullptr) throw_error(env, napi_generic_failure, message);
      }
    }
  }
  for (TextBuffer& buffer : state.arguments)
    buffer.shrink(kKeptBufferBytes);
  return result == nullptr ? Napi::Value() : Napi::Value(env, result);
}

Napi::Function JsPreparedProgram::define(Napi::Env env) {
  return DefineClass(env, "PreparedProgram",
                     {InstanceMethod<&JsPreparedProgram::execute>(
                         "execute", static_cast<napi_property_attributes>(
                                        napi_writable | napi_enumerable | napi_configurable))});
}

// RuntimeEngine.prototype.prepare(programJson): the program read and checked once, as a
// PreparedProgram; a text that does not read throws as `execute` does.
napi_value prepare(napi_env env, napi_callback_info info) {
  return with_call(
      env, info,
      [env](const Engine& engine, const napi_value* argv, AddonState& state) -> napi_value {
        std::string_view program_json;
        if (!read_string_argument(env, argv[0], 0, state.arguments[0], program_json))
          return nullptr;
        Result<std::shared_ptr<const PreparedProgram>> program =
            read_prepared_program(program_json);
        if (!program.ok()) {
          throw_error(env, napi_invalid_arg,
                      CallFailure{CallArgument::Program, std::string(program.error().message())}
                          .prefixed_message());
          return nullptr;
        }
        Napi::Object object = state.prepared_constructor.New({});
        if (Napi::Env(env).IsExceptionPending()) return nullptr;
        JsPreparedProgram::Unwrap(object)->attach(std::move(program).value(), engine.options());
        return object;
      });
}

// A writable, enumerable, configurable prototype method.
napi_property_descriptor method(const char* name, napi_callback callback) {
  napi_property_descriptor descriptor = {};
  descriptor.utf8name = name;
  descriptor.method = callback;
  descriptor.attributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  return descriptor;
}

Napi::Function RuntimeEngine::define(Napi::Env env) {
  return DefineClass(
      env, "RuntimeEngine",
      {Napi::ClassPropertyDescriptor<RuntimeEngine>(method("execute", execute)),
       Napi::ClassPropertyDescriptor<RuntimeEngine>(method("executeWith", execute_with)),
       Napi::ClassPropertyDescriptor<RuntimeEngine>(method("executeAsync", execute_async)),
       Napi::ClassPropertyDescriptor<RuntimeEngine>(method("prepare", prepare))});
}

RuntimeEngine::RuntimeEngine(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<RuntimeEngine>(info) {
  const napi_status status = napi_type_tag_object(info.Env(), info.This(), &kEngineTag);
  if (status != napi_ok) {
    // ObjectWrap drops the half-made engine when the constructor leaves an exception.
    throw_error(info.Env(), status, "RuntimeEngine could not be attached to its object");
  }
}

Napi::Object init(Napi::Env env, Napi::Object exports) {
  env.SetInstanceData<AddonState>(new AddonState());  // deleted with the environment
  Napi::Function constructor = RuntimeEngine::define(env);
  if (env.IsExceptionPending()) return exports;
  exports.Set("RuntimeEngine", constructor);
  Napi::Function prepared = JsPreparedProgram::define(env);
  if (env.IsExceptionPending()) return exports;
  env.GetInstanceData<AddonState>()->prepared_constructor = Napi::Persistent(prepared);
  exports.Set("PreparedProgram", prepared);
  napi_value set_sink = nullptr;
  if (napi_create_function(env, "setLogSink", NAPI_AUTO_LENGTH, set_log_sink, nullptr, &set_sink) ==
      napi_ok) {
    exports.Set("setLogSink", Napi::Value(env, set_sink));
  }
  return exports;
}

}  // namespace
}  // namespace korvel::node

// The module macro needs an unqualified name for the initialiser.
static Napi::Object init_korvel_node(Napi::Env env, Napi::Object exports) {
  return korvel::node::init(env, exports);
}
NODE_API_MODULE(korvel_node, init_korvel_node)
