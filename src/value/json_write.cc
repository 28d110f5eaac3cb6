// json_write.cc: the compact JSON form of values. Walks nested values with an explicit
// stack, so values of any depth are written without deep recursion.
#include <string>

#include "support/json_text.h"
#include "value/json.h"
#include "value/storage.h"

namespace korvel::json {
namespace {

// An array or object whose elements are being written.
struct WriteFrame {
  const Value* container = nullptr;
  std::size_t next = 0;
};

void write_tagged(std::string& out, std::string_view type, const Value& v) {
  out += "{\"_type\":\"";
  out += type;
  out += "\",\"value\":\"";
  // Decimal and datetime texts hold no character that needs escaping.
  if (const Decimal* d = v.as_decimal()) {
    d->append_to(out);
  } else {
    v.as_datetime()->append_to(out);
  }
  out += "\"}";
}

// Writes a scalar, or opens a container and returns true when it has elements to write.
bool write_head(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "null";
      return false;
    case Value::Kind::Bool:
      out += *v.as_bool() ? "true" : "false";
      return false;
    case Value::Kind::Decimal:
      write_tagged(out, "Decimal", v);
      return false;
    case Value::Kind::String:
      support::append_json_string(out, *v.as_str());
      return false;
    case Value::Kind::DateTime:
      write_tagged(out, "DateTime", v);
      return false;
    case Value::Kind::Array:
      if (v.as_array()->empty()) {
        out += "[]";
        return false;
      }
      out += '[';
      return true;
    case Value::Kind::Object:
      if (v.as_object()->empty()) {
        out += "{}";
        return false;
      }
      out += '{';
      return true;
  }
  return false;
}

}  // namespace

void write_value(const Value& v, std::string& out) {
  if (!write_head(v, out)) return;
  detail::WalkStack<WriteFrame> stack;
  stack.push({&v, 0});
  while (!stack.empty()) {
    WriteFrame& frame = stack.top();
    const Value* child = nullptr;
    if (const ValueList* items = frame.container->as_array()) {
      if (frame.next == items->size()) {
        out += ']';
        stack.pop();
        continue;
      }
      if (frame.next > 0) out += ',';
      child = &(*items)[frame.next];
    } else {
      const ObjectMap& entries = *frame.container->as_object();
      if (frame.next == entries.size()) {
        out += '}';
        stack.pop();
        continue;
      }
      if (frame.next > 0) out += ',';
      const ObjectEntry& entry = entries[frame.next];
      support::append_json_string(out, entry.first);
      out += ':';
      child = &entry.second;
    }
    ++frame.next;
    if (write_head(*child, out)) stack.push({child, 0});  // `frame` may be invalid now
  }
}

std::string to_json(const Value& v) {
  std::string out;
  write_value(v, out);
  return out;
}

}  // namespace korvel::json
