// Fuzzes the whole call with JSON texts: program, inputs and context from one input split
// at NUL bytes. Every input ends in a result or a reading failure; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/json_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3] = {text, "{}", R"({"now":"2024-01-01T00:00:00Z","causationId":"c"})"};
  for (std::size_t i = 0; i < 2; ++i) {
    std::size_t cut = parts[i].find('\0');
    if (cut == std::string_view::npos) break;
    parts[i + 1] = parts[i].substr(cut + 1);
    parts[i] = parts[i].substr(0, cut);
  }
  korvel::ExecutionOptions options;
  options.gas_limit = 100000;
  korvel::CallOutcome outcome =
      korvel::execute_json(korvel::Engine(options), parts[0], parts[1], parts[2]);
  (void)outcome;
  return 0;
}
