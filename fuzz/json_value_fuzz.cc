// Fuzzes value reading: any bytes either read as a value or fail with an Error; nothing
// crashes. A small text reads as the same text padded with white space beyond the small
// reader's size (which the tape and cursor readers read) reads. A value that reads writes JSON that
// reads back to the same text, unless it holds an object with its own "_type" key: the format
// reserves that key for the tagged decimal and datetime forms, so such an object (say
// {"value":5,"_type":"X"}, which writes "_type" first and then a tagged decimal as "value") need
// not read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "value/json.h"
#include "value/json_small.h"

namespace {

// Whether `value` holds, at any depth, an object with the key "_type".
bool holds_type_key(const korvel::Value& value) {
  std::vector<const korvel::Value*> pending{&value};
  while (!pending.empty()) {
    const korvel::Value* v = pending.back();
    pending.pop_back();
    if (const korvel::ValueList* items = v->as_array()) {
      for (const korvel::Value& item : *items)
        pending.push_back(&item);
    } else if (const korvel::ObjectEntries* entries = v->as_object()) {
      for (const auto& [key, entry] : *entries) {
        if (key == "_type") return true;
        pending.push_back(&entry);
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvel::Result<korvel::Value> value = korvel::json::parse_value(text);
  if (size <= korvel::json::detail::kSmallText) {
    std::string padded(text);
    padded.append(korvel::json::detail::kSmallText, ' ');
    korvel::Result<korvel::Value> large = korvel::json::parse_value(padded);
    if (value.ok() != large.ok()) std::abort();
    if (value.ok() && korvel::json::to_json(*value) != korvel::json::to_json(*large)) std::abort();
  }
  if (!value.ok()) return 0;
  std::string written = korvel::json::to_json(*value);
  korvel::Result<korvel::Value> again = korvel::json::parse_value(written);
  if ((!again.ok() || korvel::json::to_json(*again) != written) && !holds_type_key(*value)) {
    std::abort();
  }
  (void)value->to_string_value();
  if (again.ok()) (void)korvel::compare_values(*value, *again);
  return 0;
}
