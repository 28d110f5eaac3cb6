// Fuzzes value reading: any bytes either read as a value that writes and reads back to the
// same JSON text, or fail with an Error; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "value/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvel::Result<korvel::Value> value = korvel::json::parse_value(text);
  if (!value.ok()) return 0;
  std::string written = korvel::json::to_json(*value);
  korvel::Result<korvel::Value> again = korvel::json::parse_value(written);
  if (!again.ok() || korvel::json::to_json(*again) != written) std::abort();
  (void)value->to_string_value();
  (void)korvel::compare_values(*value, *again);
  return 0;
}
