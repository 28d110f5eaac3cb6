// Fuzzes the expression language: any text is parsed and evaluated over a few variables
// with a gas limit; it ends in a value or an Error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evaluator/evaluator.h"
#include "value/json.h"

namespace {

const korvel::evaluator::Scope& fuzz_scope() {
  static const korvel::evaluator::Scope scope = [] {
    korvel::evaluator::Scope s;
    s.set("a", korvel::Value(2));
    s.set("s", korvel::Value::string("h\xC3\xA9llo"));
    s.set("xs", *korvel::json::parse_value(R"([1, "2", null, [3], {"k": 4.5}])"));
    s.set("o", *korvel::json::parse_value(R"({"b": {"c": [1, 2]}, "n": null})"));
    return s;
  }();
  return scope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvel::Context context = korvel::Context::make(korvel::DateTime(), "fuzz");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvel::evaluator::Evaluator evaluator =
      korvel::evaluator::Evaluator::with_scope(context, fuzz_scope(), 10000);
  korvel::Result<korvel::Value> value = korvel::evaluator::evaluate_str(evaluator, text);
  if (value.ok()) (void)korvel::json::to_json(*value);
  return 0;
}
