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
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/json_call.h"
#include "js_errors.h"
#include "js_strings.h"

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
};

// Buffers above this size are freed after the call that grew them.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;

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

// Reads the three arguments into the environment's buffers, runs the call and returns the
// result text as a JavaScript string, or null after throwing.
napi_value read_and_run(napi_env env, const Engine& engine, const napi_value (&argv)[3],
                        AddonState& state) {
  std::string_view program_json;
  std::string_view inputs_json;
  if (!read_string_argument(env, argv[0], 0, state.arguments[0], program_json) ||
      !read_string_argument(env, argv[1], 1, state.arguments[1], inputs_json)) {
    return nullptr;
  }
  std::optional<std::string_view> context_json;
  napi_valuetype context_type = napi_undefined;
  if (napi_typeof(env, argv[2], &context_type) != napi_ok) return nullptr;
  if (context_type != napi_undefined && context_type != napi_null) {
    std::string_view context_text;
    if (!read_string_argument(env, argv[2], 2, state.arguments[2], context_text)) return nullptr;
    context_json = context_text;
  }

  CallOutcome outcome;
  try {
    outcome = execute_json(engine, program_json, inputs_json, context_json);
  } catch (const std::bad_alloc&) {
    throw_error(env, napi_generic_failure, "Out of memory while running the program");
    return nullptr;
  } catch (const std::exception& e) {
    throw_error(env, napi_generic_failure, std::string("Internal error: ") + e.what());
    return nullptr;
  }
  if (outcome.failure) {
    // Reading failures are the caller's bad arguments; a writing failure is the engine's.
    const napi_status status =
        outcome.failure->argument == CallArgument::Result ? napi_generic_failure : napi_invalid_arg;
    throw_error(env, status, outcome.failure->prefixed_message());
    return nullptr;
  }

  napi_value result;
  const napi_status status =
      napi_create_string_utf8(env, outcome.result_json.data(), outcome.result_json.size(), &result);
  if (status != napi_ok) {
    // The only way to get here is a text longer than a JavaScript string may be.
    throw_error(env, napi_generic_failure,
                "Serialization error: the result is " + std::to_string(outcome.result_json.size()) +
                    " bytes of JSON, more than a JavaScript string can hold");
    return nullptr;
  }
  return result;
}

// RuntimeEngine.prototype.execute(programJson, inputsJson, contextJson?).
napi_value execute(napi_env env, napi_callback_info info) {
  std::size_t argc = 3;
  napi_value argv[3];  // napi_get_cb_info fills missing arguments with undefined
  napi_value self;
  if (napi_get_cb_info(env, info, &argc, argv, &self, nullptr) != napi_ok) return nullptr;

  const Engine* engine = engine_of(env, self);
  if (engine == nullptr) return nullptr;

  AddonState& state = *Napi::Env(env).GetInstanceData<AddonState>();
  napi_value result = read_and_run(env, *engine, argv, state);
  for (TextBuffer& buffer : state.arguments)
    buffer.shrink(kKeptBufferBytes);
  return result;
}

Napi::Function RuntimeEngine::define(Napi::Env env) {
  napi_property_descriptor execute_method = {};
  execute_method.utf8name = "execute";
  execute_method.method = execute;
  execute_method.attributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  return DefineClass(env, "RuntimeEngine",
                     {Napi::ClassPropertyDescriptor<RuntimeEngine>(execute_method)});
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
  return exports;
}

}  // namespace
}  // namespace korvel::node

// The module macro needs an unqualified name for the initialiser.
static Napi::Object init_korvel_node(Napi::Env env, Napi::Object exports) {
  return korvel::node::init(env, exports);
}
NODE_API_MODULE(korvel_node, init_korvel_node)
