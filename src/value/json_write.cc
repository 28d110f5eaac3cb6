// json_write.cc: the compact JSON form of values. Walks nested values with an explicit
// stack, so values of any depth are written without deep recursion. The walk checks the
// run's limits and charges the text it builds to the run's memory budget; when a limit has
// passed it stops with the text cut short and the run's error.
#include <algorithm>
#include <string>

#include "support/json_text.h"
#include "value/json.h"
#include "value/limits.h"
#include "value/storage.h"

namespace korvel::json {
namespace {

// An array (items) or object (entries) whose elements are being written.
struct WriteFrame {
  const ValueList* items = nullptr;
  const ObjectEntries* entries = nullptr;
  std::size_t next = 0;
};

WriteFrame frame_of(const Value& container) {
  return WriteFrame{container.as_array(), container.as_object(), 0};
}

// Writes {"_type":<type>,"value":"<text>"} for a decimal or datetime; `scratch` holds a
// datetime's text on the way (decimal and datetime texts hold no character that needs
// escaping). A decimal's digits go straight into the room made for the record.
void write_tagged(support::JsonTextWriter& out, std::string_view type, const Value& v,
                  std::string& scratch) {
  constexpr std::string_view kOpen = "{\"_type\":\"", kValue = "\",\"value\":\"", kClose = "\"}";
  const Decimal* decimal = v.as_decimal();
  std::size_t text_bytes = Decimal::kMaxTextBytes;
  if (decimal == nullptr) {
    scratch.clear();
    v.as_datetime()->append_to(scratch);
    text_bytes = scratch.size();
  }
  out.reserve(kOpen.size() + type.size() + kValue.size() + text_bytes + kClose.size());
  out.put_unchecked(kOpen);
  out.put_unchecked(type);
  out.put_unchecked(kValue);
  if (decimal != nullptr) {
    out.put_unchecked_with([decimal](char* to) { return decimal->write_to(to); });
  } else {
    out.put_unchecked(scratch);
  }
  out.put_unchecked(kClose);
}

// Writes a scalar, or opens a container and returns true when it has elements to write.
bool write_head(const Value& v, support::JsonTextWriter& out, std::string& scratch) {
  switch (v.kind()) {
    case Value::Kind::Null:
      out.put("null");
      return false;
    case Value::Kind::Bool:
      out.put(*v.as_bool() ? std::string_view("true") : std::string_view("false"));
      return false;
    case Value::Kind::Decimal:
      write_tagged(out, "Decimal", v, scratch);
      return false;
    case Value::Kind::String:
      out.string(*v.as_str());
      return false;
    case Value::Kind::DateTime:
      write_tagged(out, "DateTime", v, scratch);
      return false;
    case Value::Kind::Array:
      if (v.as_array()->empty()) {
        out.put("[]");
        return false;
      }
      out.put('[');
      return true;
    case Value::Kind::Object:
      if (v.as_object()->empty()) {
        out.put("{}");
        return false;
      }
      out.put('{');
      return true;
  }
  return false;
}

// Strings at least this long are charged before they are written.
constexpr std::size_t kLargeString = 4096;

// Charges the text `out` will hold once `adding` more bytes are written.
Status charge_text(BufferCharge& charge, const support::JsonTextWriter& out, std::size_t adding) {
  return charge.charge(std::max(out.capacity(), out.size() + adding));
}

// Charges a long string leaf before it is written.
Status charge_leaf(const Value& v, BufferCharge& charge, const support::JsonTextWriter& out) {
  if (!v.is_string() || !detail::ValueAccess::on_heap(v)) return {};  // short strings
  const std::optional<std::string_view> text = v.as_str();
  if (!text || text->size() < kLargeString) return {};
  return charge_text(charge, out, text->size() + 2);
}

}  // namespace

void write_value(const Value& v, std::string& out) {
  static_cast<void>(write_value_checked(v, out));
}

Status write_value_checked(const Value& v, std::string& text, BufferCharge* shared_charge) {
  BufferCharge own_charge;
  BufferCharge& charge = shared_charge != nullptr ? *shared_charge : own_charge;
  RETURN_IF_ERROR(check_run_failed());
  support::JsonTextWriter out(text);  // cuts `text` to what was written on every return
  std::string scratch;
  RETURN_IF_ERROR(charge_leaf(v, charge, out));
  if (!write_head(v, out, scratch)) return {};
  detail::WalkStack<WriteFrame> stack;
  WalkLimits limits;
  std::size_t charged_capacity = out.capacity();
  stack.push(frame_of(v));
  while (!stack.empty()) {
    if (Status status = limits.step(); !status.ok()) return status;
    WriteFrame& frame = stack.top();
    const Value* child = nullptr;
    if (const ValueList* items = frame.items) {
      if (frame.next == items->size()) {
        out.put(']');
        stack.pop();
        continue;
      }
      if (frame.next > 0) out.put(',');
      child = &(*items)[frame.next];
    } else {
      const ObjectEntries& entries = *frame.entries;
      if (frame.next == entries.size()) {
        out.put('}');
        stack.pop();
        continue;
      }
      if (frame.next > 0) out.put(',');
      const ObjectEntry& entry = entries[frame.next];
      out.string(entry.first);
      out.put(':');
      child = &entry.second;
    }
    ++frame.next;
    RETURN_IF_ERROR(charge_leaf(*child, charge, out));
    if (write_head(*child, out, scratch))
      stack.push(frame_of(*child));  // `frame` may be invalid now
    if (out.capacity() != charged_capacity) {
      charged_capacity = out.capacity();
      RETURN_IF_ERROR(charge_text(charge, out, 0));
    }
  }
  return {};
}

std::string to_json(const Value& v) {
  std::string out;
  write_value(v, out);
  return out;
}

}  // namespace korvel::json
