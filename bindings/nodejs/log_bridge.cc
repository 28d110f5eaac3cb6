// log_bridge.cc: the registry of JavaScript log callbacks, the engine sink that copies events
// to them, and the JavaScript-side call that turns a copied event into an object.
#include "log_bridge.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/log.h"

namespace korvel::node {
namespace {

// An event copied out of the engine: the engine's views only live during `write`.
struct CopiedEvent {
  struct CopiedField {
    std::string name;
    std::variant<std::string, std::uint64_t> value;
  };
  log::Level level;
  std::string target;
  std::string message;
  std::vector<CopiedField> fields;
  std::string span_name;  // empty without a span
  std::vector<CopiedField> span_fields;
};

struct Registration {
  napi_env env;
  napi_threadsafe_function function;
  log::Level level;
};

// Every registered callback, and the one sink installed while there is any.
struct Bridge {
  std::mutex mutex;
  std::vector<Registration> registrations;
  // Every sink ever installed: an engine thread may still read a replaced one, so none is
  // changed or freed (one is made per change of registrations).
  std::vector<std::unique_ptr<log::Sink>> sinks;
};

Bridge& bridge() {
  static Bridge* instance = new Bridge();  // lives as long as the process; never destroyed
  return *instance;
}

std::vector<CopiedEvent::CopiedField> copy_fields(std::span<const log::Field> fields) {
  std::vector<CopiedEvent::CopiedField> copies;
  copies.reserve(fields.size());
  for (const log::Field& field : fields) {
    if (const auto* text = std::get_if<std::string_view>(&field.value)) {
      copies.push_back({std::string(field.name), std::string(*text)});
    } else {
      copies.push_back({std::string(field.name), std::get<std::uint64_t>(field.value)});
    }
  }
  return copies;
}

// The engine sink: queues a copy of the event to every callback that wants its level. Never
// blocks and never throws (a copy that cannot be made is dropped).
void write_event(void*, const log::Event& event) noexcept {
  Bridge& b = bridge();
  std::lock_guard lock(b.mutex);
  for (const Registration& registration : b.registrations) {
    if (event.level > registration.level) continue;
    try {
      auto copy = std::make_unique<CopiedEvent>();
      copy->level = event.level;
      copy->target = std::string(event.target);
      copy->message = std::string(event.message);
      copy->fields = copy_fields(event.fields);
      if (event.span != nullptr) {
        copy->span_name = std::string(event.span->name);
        copy->span_fields = copy_fields(event.span->fields);
      }
      if (napi_call_threadsafe_function(registration.function, copy.get(), napi_tsfn_nonblocking) ==
          napi_ok) {
        copy.release();  // call_callback owns it now
      }
    } catch (...) {
      // Out of memory: the event is lost, the run goes on.
    }
  }
}

// Installs the sink at the most verbose registered level, or removes it. Holds the lock.
void reinstall_sink(Bridge& b) {
  if (b.registrations.empty()) {
    log::install_sink(nullptr);
    return;
  }
  log::Level most = log::Level::Error;
  for (const Registration& registration : b.registrations)
    most = std::max(most, registration.level);
  b.sinks.push_back(std::make_unique<log::Sink>(log::Sink{write_event, nullptr, most}));
  log::install_sink(b.sinks.back().get());
}

void unregister(napi_env env) {
  Bridge& b = bridge();
  std::lock_guard lock(b.mutex);
  auto found = std::find_if(b.registrations.begin(), b.registrations.end(),
                            [env](const Registration& r) { return r.env == env; });
  if (found == b.registrations.end()) return;
  napi_release_threadsafe_function(found->function, napi_tsfn_abort);
  b.registrations.erase(found);
  reinstall_sink(b);
}

void on_environment_cleanup(void* env) {
  unregister(static_cast<napi_env>(env));
}

napi_value string_value(napi_env env, std::string_view text) {
  napi_value value = nullptr;
  napi_create_string_utf8(env, text.data(), text.size(), &value);
  return value;
}

napi_value fields_object(napi_env env, const std::vector<CopiedEvent::CopiedField>& fields) {
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return nullptr;
  for (const CopiedEvent::CopiedField& field : fields) {
    napi_value value = nullptr;
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      value = string_value(env, *text);
    } else {
      napi_create_double(env, static_cast<double>(std::get<std::uint64_t>(field.value)), &value);
    }
    napi_set_named_property(env, object, field.name.c_str(), value);
  }
  return object;
}

// On the JavaScript thread: callback({level, target, message, fields, span?}).
void call_callback(napi_env env, napi_value callback, void*, void* data) {
  std::unique_ptr<CopiedEvent> event(static_cast<CopiedEvent*>(data));
  if (env == nullptr || callback == nullptr) return;  // the environment is going away
  std::string level(log::level_name(event->level));
  std::transform(level.begin(), level.end(), level.begin(),
                 [](char c) { return static_cast<char>(c - 'A' + 'a'); });
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return;
  napi_set_named_property(env, object, "level", string_value(env, level));
  napi_set_named_property(env, object, "target", string_value(env, event->target));
  napi_set_named_property(env, object, "message", string_value(env, event->message));
  napi_set_named_property(env, object, "fields", fields_object(env, event->fields));
  if (!event->span_name.empty()) {
    napi_value span = nullptr;
    napi_create_object(env, &span);
    napi_set_named_property(env, span, "name", string_value(env, event->span_name));
    napi_set_named_property(env, span, "fields", fields_object(env, event->span_fields));
    napi_set_named_property(env, object, "span", span);
  }
  napi_value global = nullptr;
  napi_get_global(env, &global);
  napi_value ignored = nullptr;
  if (napi_call_function(env, global, callback, 1, &object, &ignored) != napi_ok) {
    // A throwing callback must not leave its exception pending inside Node's queue handling.
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      napi_value error = nullptr;
      napi_get_and_clear_last_exception(env, &error);
      napi_fatal_exception(env, error);
    }
  }
}

constexpr std::pair<std::string_view, log::Level> kLevels[] = {
    {"error", log::Level::Error}, {"warn", log::Level::Warn},   {"info", log::Level::Info},
    {"debug", log::Level::Debug}, {"trace", log::Level::Trace},
};

}  // namespace

napi_value set_log_sink(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value argv[2];
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return nullptr;
  napi_valuetype callback_type = napi_undefined;
  napi_valuetype level_type = napi_undefined;
  if (napi_typeof(env, argv[0], &callback_type) != napi_ok ||
      napi_typeof(env, argv[1], &level_type) != napi_ok) {
    return nullptr;
  }
  if (callback_type == napi_undefined || callback_type == napi_null) {
    unregister(env);
    napi_remove_env_cleanup_hook(env, on_environment_cleanup, env);
    return nullptr;
  }
  if (callback_type != napi_function) {
    napi_throw_type_error(env, "InvalidArg", "callback must be a function, null or undefined");
    return nullptr;
  }
  log::Level level = log::Level::Info;
  if (level_type != napi_undefined) {
    char name[8] = {};
    std::size_t length = 0;
    bool known = false;
    if (level_type == napi_string &&
        napi_get_value_string_utf8(env, argv[1], name, sizeof name, &length) == napi_ok) {
      for (const auto& [level_name, value] : kLevels) {
        if (level_name == std::string_view(name, length)) {
          level = value;
          known = true;
        }
      }
    }
    if (!known) {
      napi_throw_range_error(env, "InvalidArg",
                             "level must be one of \"error\", \"warn\", \"info\", \"debug\", "
                             "\"trace\"");
      return nullptr;
    }
  }
  napi_value name = string_value(env, "korvel.logSink");
  napi_threadsafe_function function = nullptr;
  if (napi_create_threadsafe_function(env, argv[0], nullptr, name, 0, 1, nullptr, nullptr, nullptr,
                                      call_callback, &function) != napi_ok) {
    return nullptr;
  }
  napi_unref_threadsafe_function(env, function);  // a sink never keeps the process alive
  unregister(env);
  {
    Bridge& b = bridge();
    std::lock_guard lock(b.mutex);
    b.registrations.push_back({env, function, level});
    reinstall_sink(b);
  }
  napi_remove_env_cleanup_hook(env, on_environment_cleanup, env);
  napi_add_env_cleanup_hook(env, on_environment_cleanup, env);
  return nullptr;
}

}  // namespace korvel::node
